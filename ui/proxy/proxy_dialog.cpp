/*
 * Fills a proxy form from the settings store, fetches its password separately and asynchronously,
 * and writes both back on OK. The constructor loads the stored fields first, because the password
 * lookup builds its key from them. Saving turns the form into a configuration, writes that to the
 * settings, then brings the keyring into line with it. When a password has to be written, closing
 * is held back until the asynchronous save reports to FinishSave.
 */
#include "ui/proxy/proxy_dialog.h"

#include "services/proxy/proxy_passwords.h"
#include "services/proxy/proxy_store.h"
#include "ui_proxy_dialog.h"

#include "services/settings_store/settings_store.h"
#include "ui/widgets/dialog_window.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/window_font.h"

#include <QIcon>

#include <initializer_list>
#include <utility>

namespace ql {
namespace {

constexpr const char* kKeyringNote = "No keyring answered: the password is kept until Quiverleaf closes.";
constexpr const char* kPasswordUnknownNote =
    "No keyring answered, so the password of this user is not known: type it again.";

} // namespace

ProxyDialog::ProxyDialog(std::string name, QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::frmProxy>()), name_(std::move(name)) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetUpDialogWindow(this);
    setWindowIcon(QIcon());
    setFont(WindowFont());
    setFixedSize(size());
    for (QLabel* label : {ui_->lblKind, ui_->lblHost, ui_->lblPort, ui_->lblUser, ui_->lblPassword})
        label->adjustSize();
    // A password an earlier save of this run could only keep in memory: say so up front.
    ui_->lblKeyringNote->setVisible(proxy_passwords::FellBackThisRun());

    // Runs before the toggled connection exists, so ShowStored sets the enabled state of the
    // manual fields itself.
    ShowStored();
    ReadStoredPassword();

    connect(ui_->optManualProxy, &QRadioButton::toggled, this, &ProxyDialog::EnableManualFields);
    connect(ui_->cmdOk, &QPushButton::clicked, this, &ProxyDialog::Save);
    connect(ui_->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

ProxyDialog::~ProxyDialog() = default;

// accept(), reject() and the close box all end up here, so this one test holds back each way of
// closing. FinishSave has to clear saving_ before it calls accept(), or the dialog would stay
// open.
void ProxyDialog::done(int result) {
    if (saving_)
        return;
    QDialog::done(result);
}

void ProxyDialog::ShowStored() {
    const SettingsStore store;
    stored_ = ReadStoredProxy(store, name_);
    switch (stored_.mode) {
    case ProxyConfig::Mode::System:
        ui_->optSystemProxy->setChecked(true);
        break;
    case ProxyConfig::Mode::None:
        ui_->optNoProxy->setChecked(true);
        break;
    case ProxyConfig::Mode::Manual:
        ui_->optManualProxy->setChecked(true);
        break;
    }
    // The combo box order is fixed: index 0 is HTTP, index 1 is SOCKS5. ConfigFromFields relies on
    // the same order.
    ui_->cboKind->setCurrentIndex(stored_.kind == ProxyConfig::Kind::Socks5 ? 1 : 0);
    ui_->txtHost->setText(QString::fromStdString(stored_.host));
    ui_->txtPort->setText(QString::number(stored_.port));
    ui_->txtUser->setText(QString::fromStdString(stored_.user));
    EnableManualFields();
}

// The password of the stored fields, whichever mode is chosen, so that choosing the manual
// proxy again keeps it.
void ProxyDialog::ReadStoredPassword() {
    const std::string key = ProxyPasswordKey(name_, stored_);
    if (key.empty()) {
        passwordKnown_ = true; // nobody to log in: no password is stored
        return;
    }
    proxy_passwords::LoadAsync(key, this, [this, key](const proxy_passwords::Lookup& lookup) {
        // What the user typed meanwhile stays.
        if (ui_->txtPassword->isModified())
            return;
        if (!lookup) {
            // Without this the empty field would look like a user without a password.
            ui_->lblKeyringNote->setText(kPasswordUnknownNote);
            ui_->lblKeyringNote->show();
            return;
        }
        // setText() clears the modified flag, so a password filled in here does not count as
        // edited in Save().
        ui_->txtPassword->setText(QString::fromStdString(lookup.Value()));
        passwordKnown_ = true;
        // Stays empty when the lookup failed or the user typed first; Save() then has no key to
        // match and cannot skip the write on that ground.
        passwordReadKey_ = key;
    });
}

void ProxyDialog::EnableManualFields() {
    const bool manual = ui_->optManualProxy->isChecked();
    for (QWidget* field : std::initializer_list<QWidget*>{
             ui_->lblKind, ui_->cboKind, ui_->lblHost, ui_->txtHost, ui_->lblPort, ui_->txtPort, ui_->lblUser,
             ui_->txtUser, ui_->lblPassword, ui_->txtPassword})
        field->setEnabled(manual);
}

// The configuration the fields describe; false (after saying why, with the focus on the
// field) when the manual proxy's host or port is not usable.
bool ProxyDialog::ConfigFromFields(ProxyConfig& config) {
    if (ui_->optManualProxy->isChecked())
        config.mode = ProxyConfig::Mode::Manual;
    else if (ui_->optNoProxy->isChecked())
        config.mode = ProxyConfig::Mode::None;
    else
        config.mode = ProxyConfig::Mode::System;
    config.kind = ui_->cboKind->currentIndex() == 1 ? ProxyConfig::Kind::Socks5 : ProxyConfig::Kind::Http;
    config.host = NormalizeProxyHost(ui_->txtHost->text().toStdString());
    bool isNumber = false;
    // Parsed as 64 bits so that the range check comes before the narrowing: 4294967376 would
    // otherwise wrap to 80. Text such as "80a" is no number and gives port 0, which marks the port
    // as unusable.
    const qlonglong port = ui_->txtPort->text().trimmed().toLongLong(&isNumber);
    config.port = isNumber && IsValidProxyPort(port) ? static_cast<int32_t>(port) : 0;
    config.user = ui_->txtUser->text().trimmed().toStdString();
    config.password = ui_->txtPassword->text().toStdString();

    if (config.mode != ProxyConfig::Mode::Manual) {
        // Manual fields that are not in use are kept only where they are valid.
        if (!IsValidProxyHost(config.host))
            config.host = stored_.host;
        // For example, with the system proxy chosen, "abc" in the port field gives 0 and the
        // stored port, say 8080, is kept without a message.
        if (config.port == 0)
            config.port = stored_.port;
        return true;
    }
    const ProxyProblem problem = CheckManualProxy(config);
    if (problem.field == ProxyField::None)
        return true;
    MessageBox::Show(this, Message{problem.message, MessageStyle::CriticalOk, {}});
    QLineEdit* field = problem.field == ProxyField::Host ? ui_->txtHost : ui_->txtPort;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return false;
}

void ProxyDialog::Save() {
    if (saving_)
        return;
    ProxyConfig config;
    if (!ConfigFromFields(config))
        return;

    SettingsStore store;
    // Read before the write below replaces it: the password plan compares the old configuration
    // with the new one.
    const ProxyConfig previous = ReadStoredProxy(store, name_);
    // On failure the dialog stays open and the keyring has not been touched yet.
    if (Status written = WriteStoredProxy(store, name_, config); !written) {
        MessageBox::ShowFailure(this, "Can't save the proxy settings.", written.ErrorText());
        return;
    }
    const bool edited = ui_->txtPassword->isModified();
    // A typed password counts as known even if the lookup failed or has not answered.
    const PasswordChange change = PlanPasswordChange(name_, previous, config, passwordKnown_ || edited);
    if (!change.removeKey.empty())
        proxy_passwords::Forget(change.removeKey);
    // Nothing to store, or the keyring already holds this very password.
    if (change.writeKey.empty() || (!edited && change.writeKey == passwordReadKey_)) {
        accept();
        return;
    }
    // Set before the call, so that the callback is what clears it, however soon it comes.
    saving_ = true;
    ui_->cmdOk->setEnabled(false);
    ui_->cmdCancel->setEnabled(false);
    proxy_passwords::SaveAsync(change.writeKey, change.password, this,
                               [this](bool keptInMemoryOnly) { FinishSave(keptInMemoryOnly); });
}

void ProxyDialog::FinishSave(bool keptInMemoryOnly) {
    saving_ = false;
    ui_->cmdOk->setEnabled(true);
    ui_->cmdCancel->setEnabled(true);
    if (keptInMemoryOnly) {
        ui_->lblKeyringNote->setText(kKeyringNote);
        ui_->lblKeyringNote->show();
        MessageBox::Show(this, Message{kKeyringNote, MessageStyle::Information, {}});
    }
    accept();
}

} // namespace ql
