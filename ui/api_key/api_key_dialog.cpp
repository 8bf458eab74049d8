/*
 * Lets the user see, replace or remove the stored key without blocking on the keyring. The
 * constructor asks for the stored key and wires the buttons, and the answer fills the field later,
 * unless the user has typed by then. Save and Remove both go through StartSaving, which locks the
 * dialog until FinishSave unlocks and closes it. The saving_ flag ties these together: while it is
 * set, done() ignores every attempt to close.
 */
#include "ui/api_key/api_key_dialog.h"

#include "services/proxy/api_key.h"
#include "ui_api_key_dialog.h"

#include "services/support/text_ops.h"
#include "ui/widgets/dialog_window.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/window_font.h"

#include <QIcon>

namespace ql {
namespace {

constexpr const char* kKeyringNote = "No keyring answered: the key is kept until Quiverleaf closes.";
constexpr const char* kKeyUnknownNote =
    "No keyring answered, so the stored key is not known: paste it again.";
constexpr const char* kNotAKey = "This is not an OAuth consumer key.";

} // namespace

ApiKeyDialog::ApiKeyDialog(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::frmApiKey>()) {
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    SetUpDialogWindow(this);
    setWindowIcon(QIcon());
    setFont(WindowFont());
    setFixedSize(size());
    ui_->lblKey->adjustSize();
    // A key an earlier save of this run could only keep in memory: say so up front.
    ui_->lblKeyringNote->setVisible(api_key::FellBackThisRun());
    // Nothing to remove until the keyring says a key is stored (or cannot say).
    ui_->cmdRemove->setEnabled(false);

    ReadStoredKey();

    connect(ui_->cmdOk, &QPushButton::clicked, this, &ApiKeyDialog::Save);
    connect(ui_->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->cmdRemove, &QPushButton::clicked, this, &ApiKeyDialog::Remove);
}

ApiKeyDialog::~ApiKeyDialog() = default;

// Accept, reject, Esc and the close box all end up here, so this one check holds the dialog open
// during a save.
void ApiKeyDialog::done(int result) {
    if (saving_)
        return;
    QDialog::done(result);
}

// There are three answers: a failed lookup, an empty key (nothing stored, so nothing to remove)
// and a key. setText leaves the field unmodified, which is how Save later tells a filled-in key
// from a typed one.
void ApiKeyDialog::ReadStoredKey() {
    api_key::LoadAsync(this, [this](const api_key::Lookup& lookup) {
        if (!lookup) {
            // Without this the empty field would look like no key stored.
            ui_->lblKeyringNote->setText(kKeyUnknownNote);
            ui_->lblKeyringNote->show();
            ui_->cmdRemove->setEnabled(true);
            return;
        }
        ui_->cmdRemove->setEnabled(!lookup.Value().empty());
        // What the user typed meanwhile stays.
        if (!ui_->txtKey->isModified())
            ui_->txtKey->setText(QString::fromStdString(lookup.Value()));
    });
}

void ApiKeyDialog::Save() {
    if (saving_)
        return;
    // An untouched field holds the stored key, or nothing yet while the keyring is asked.
    if (!ui_->txtKey->isModified()) {
        accept();
        return;
    }
    const std::string key = TrimEx(ui_->txtKey->text().toStdString());
    if (const Status plausible = api_key::CheckPlausible(key); !plausible) {
        MessageBox::ShowFailure(this, kNotAKey, plausible.ErrorText());
        ui_->txtKey->setFocus(Qt::OtherFocusReason);
        // With the whole text selected, the next paste replaces the refused key.
        ui_->txtKey->selectAll();
        return;
    }
    StartSaving(key);
}

// Removing is storing an empty key. It does not pass through the check in Save, which reports an
// empty key as an error.
void ApiKeyDialog::Remove() {
    if (!saving_)
        StartSaving("");
}

void ApiKeyDialog::StartSaving(const std::string& key) {
    // Set before the save begins, so that FinishSave is sure to clear it afterwards, however soon
    // the answer comes.
    saving_ = true;
    for (QPushButton* button : {ui_->cmdOk, ui_->cmdCancel, ui_->cmdRemove})
        button->setEnabled(false);
    api_key::SaveAsync(key, this, [this](bool keptInMemoryOnly) { FinishSave(keptInMemoryOnly); });
}

void ApiKeyDialog::FinishSave(bool keptInMemoryOnly) {
    // Must come before accept(), which ends in done() and would be ignored while the flag is set.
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

// Returns at once with the dialog open. The pointer is good only until the dialog closes, so a
// caller that keeps it should hold it in a QPointer.
ApiKeyDialog* OpenApiKeyDialog(QWidget* owner) {
    auto* dialog = new ApiKeyDialog(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace ql
