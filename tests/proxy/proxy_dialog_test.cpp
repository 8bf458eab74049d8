// The proxy dialog as the main window opens it: window-modal over its owner, deleted on close,
// driven with clicks and keys. There is no keyring here, so a saved password stays in memory
// and the dialog says so.

#include "services/proxy/proxy_passwords.h"
#include "services/proxy/proxy_settings.h"
#include "services/settings_store/settings_store.h"
#include "tests/proxy/manual_proxy.h"
#include "tests/support/dialog_test.h"
#include "ui/proxy/proxy_dialog.h"
#include "ui/widgets/message_box.h"

#include "tests/proxy/fake_keyring.h"
#include "tests/support/qt_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <utility>

namespace ql {
namespace {

using Mode = ProxyConfig::Mode;
using namespace test;
using Kind = ProxyConfig::Kind;

constexpr const char* kKeyringNote = "No keyring answered: the password is kept until Quiverleaf closes.";

// Every test has its own settings file and an owner window standing in for the main window.
class ProxyDialogTest : public DialogTest<ProxyDialog> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(configDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configDir_.path());
        test::MessageBoxes::ClearShownMessages();
        ShowOwner();
    }

    // Opens the dialog as the main window does.
    [[nodiscard]] bool Open() { return OpenDialog(new ProxyDialog(kHttpProxyName, &owner_)); }

    QLineEdit* Field(const char* name) { return Control<QLineEdit>(name); }
    // A radio button takes clicks on its circle and caption only, not on the rest of its width.
    void Click(const char* name) {
        auto* button = Control<QAbstractButton>(name);
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        QTest::mouseClick(button, Qt::LeftButton, {}, radio ? QPoint(8, button->height() / 2) : QPoint());
    }

    static QString FocusName() {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    void ExpectClosedWith(QDialog::DialogCode result) {
        ASSERT_SOON(dialog_.isNull()); // deleted on close
        ASSERT_EQ(finished_->count(), 1);
        EXPECT_EQ(finished_->at(0).at(0).toInt(), result);
    }

    static void Save(const ProxyConfig& config) {
        Result<ProxySaved> saved = SaveProxy(kHttpProxyName, config);
        ASSERT_TRUE(saved) << saved.ErrorText();
    }
    static ProxyConfig Stored() {
        ProxyConfig config;
        // What could be read is all a check needs; a password no keyring told stays empty.
        [[maybe_unused]] const Status loaded = LoadProxy(kHttpProxyName, config);
        return config;
    }

    QTemporaryDir configDir_;
};

TEST_F(ProxyDialogTest, OpensOnTheSystemProxyWithTheManualFieldsDisabled) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(dialog_->objectName(), "frmProxy");
    EXPECT_TRUE(dialog_->isModal());
    auto* system = Control<QRadioButton>("optSystemProxy");
    EXPECT_EQ(system->text(), "Use the system proxy (http_proxy, no_proxy)");
    EXPECT_TRUE(system->isChecked());
    EXPECT_EQ(Control<QRadioButton>("optNoProxy")->text(), "No proxy");
    EXPECT_EQ(Control<QRadioButton>("optManualProxy")->text(), "Manual proxy");
    auto* kind = Control<QComboBox>("cboKind");
    ASSERT_EQ(kind->count(), 2);
    EXPECT_EQ(kind->itemText(0), "HTTP");
    EXPECT_EQ(kind->itemText(1), "SOCKS5");
    EXPECT_EQ(Field("txtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(Field("txtHost")->isEnabled());
    Click("optManualProxy");
    EXPECT_TRUE(Field("txtHost")->isEnabled());
    EXPECT_TRUE(Field("txtPassword")->isEnabled());
}

TEST_F(ProxyDialogTest, ShowsTheStoredManualProxyAndFillsInItsPassword) {
    Save(Manual(Kind::Socks5, "proxy.example", 1080, "eve", "eve's secret"));
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Control<QRadioButton>("optManualProxy")->isChecked());
    EXPECT_EQ(Control<QComboBox>("cboKind")->currentIndex(), 1);
    EXPECT_EQ(Field("txtHost")->text(), "proxy.example");
    EXPECT_EQ(Field("txtPort")->text(), "1080");
    EXPECT_EQ(Field("txtUser")->text(), "eve");
    EXPECT_SOON_EQ(Field("txtPassword")->text(), QStringLiteral("eve's secret"));
}

// Each bad value gets its message; the dialog stays open with the focus on the field, and
// nothing is stored.
TEST_F(ProxyDialogTest, BadHostOrPortIsReportedWithTheFocusOnTheField) {
    struct Case {
        const char* host;
        const char* port;
        const char* field;
        std::string message;
    };
    const std::string badHost =
        "is not a proxy host: use only letters, digits, '-', '.' and '_', or an IP address.";
    const std::string badPort = "The proxy port must be a number from 1 to 65535.";
    const Case cases[] = {
        {"", "8080", "txtHost", "Specify the proxy's host name."},
        {"  ", "8080", "txtHost", "Specify the proxy's host name."},
        {"two words", "8080", "txtHost", "\"two words\" " + badHost},
        {"proxy/path", "8080", "txtHost", "\"proxy/path\" " + badHost},
        {"[not:an:address]", "8080", "txtHost", "\"[not:an:address]\" " + badHost},
        {"proxy", "0", "txtPort", badPort},
        {"proxy", "65536", "txtPort", badPort},
        {"proxy", "http", "txtPort", badPort},
        {"proxy", "", "txtPort", badPort},
    };
    ASSERT_TRUE(Open());
    Click("optManualProxy");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " : " + c.port);
        Field("txtHost")->setText(QString::fromLatin1(c.host));
        Field("txtPort")->setText(QString::fromLatin1(c.port));
        test::MessageBoxes::ClearShownMessages();
        test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
        Click("cmdOk");
        ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
        EXPECT_EQ(test::MessageBoxes::ShownMessages().at(0).text, c.message);
        EXPECT_EQ(test::MessageBoxes::ShownMessages().at(0).style, MessageStyle::CriticalOk);
        EXPECT_SOON_EQ(FocusName(), QString::fromLatin1(c.field));
        ASSERT_FALSE(dialog_.isNull());
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_EQ(finished_->count(), 0);
    }
    EXPECT_EQ(Stored(), ProxyConfig{});
}

// OK stores what the fields say; with no keyring the password stays in memory, a message says
// so, and the next opening shows the note from the start.
TEST_F(ProxyDialogTest, GoodValuesAreSavedAndAPasswordOnlyInMemoryIsNoted) {
    ASSERT_TRUE(Open());
    Click("optManualProxy");
    Field("txtHost")->setText(" [::1] ");
    Field("txtPort")->setText("3128");
    Field("txtUser")->setText("fay");
    QTest::keyClicks(Field("txtPassword"), "typed secret");
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    Click("cmdOk");
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_EQ(Stored(), Manual(Kind::Http, "::1", 3128, "fay", "typed secret"));
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    EXPECT_EQ(test::MessageBoxes::ShownMessages().at(0).text, kKeyringNote);
    EXPECT_EQ(test::MessageBoxes::ShownMessages().at(0).style, MessageStyle::Information);

    ASSERT_TRUE(Open());
    auto* note = Control<QLabel>("lblKeyringNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), kKeyringNote);
    EXPECT_SOON_EQ(Field("txtPassword")->text(), QStringLiteral("typed secret"));
}

// Choosing another mode keeps the manual fields and their password for later.
TEST_F(ProxyDialogTest, NoProxyIsSavedAndTheManualProxyKeptForLater) {
    const ProxyConfig manual = Manual(Kind::Http, "proxy", 8000, "gus", "gus's secret");
    Save(manual);
    ASSERT_TRUE(Open());
    Click("optNoProxy");
    Click("cmdOk");
    ExpectClosedWith(QDialog::Accepted);
    ProxyConfig none = manual;
    none.mode = Mode::None;
    none.password.clear();
    EXPECT_EQ(Stored(), none);
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());

    ASSERT_TRUE(Open());
    Click("optManualProxy");
    EXPECT_SOON_EQ(Field("txtPassword")->text(), QStringLiteral("gus's secret"));
    Click("cmdOk");
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_EQ(Stored(), manual);
}

// A password the dialog could not read, and that the user did not touch, is not overwritten
// with the empty field.
TEST_F(ProxyDialogTest, UnreadPasswordIsLeftAsItWas) {
    SettingsStore store;
    Status status;
    for (const auto& [key, value] :
         {std::pair{"Mode", "2"}, {"Kind", "0"}, {"Host", "proxy"}, {"Port", "3128"}, {"User", "ida"}})
        ASSERT_TRUE((status = store.SetText(kHttpProxyName, key, value))) << status.ErrorText();
    ASSERT_TRUE((status = store.Sync())) << status.ErrorText();
    ASSERT_TRUE(Open());
    // The empty field is not taken for a user without a password.
    auto* note = Control<QLabel>("lblKeyringNote");
    EXPECT_SOON_EQ(
        note->text(),
        QStringLiteral("No keyring answered, so the password of this user is not known: type it again."));
    EXPECT_TRUE(note->isVisible());
    Click("cmdOk");
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_FALSE(proxy_passwords::Load(std::string(kHttpProxyName) + "/ida@proxy:3128").Ok());
}

// The dialog is usable while the keyring has not answered; the password fills in when it
// does, unless the user has typed one meanwhile.
TEST_F(ProxyDialogTest, PasswordFillsInWhenTheKeyringAnswersUnlessOneWasTyped) {
    test::FakeKeyring keyring;
    Save(Manual(Kind::Http, "proxy", 3128, "max", "max's secret"));
    keyring.SetAnswering(test::FakeKeyring::Answering::WhenReleased);

    ASSERT_TRUE(Open());
    ASSERT_SOON(keyring.Held() == 1);
    EXPECT_EQ(Field("txtPassword")->text(), "");
    keyring.Release();
    EXPECT_SOON_EQ(Field("txtPassword")->text(), QStringLiteral("max's secret"));
    dialog_->reject();
    ExpectClosedWith(QDialog::Rejected);

    ASSERT_TRUE(Open());
    ASSERT_SOON(keyring.Held() == 1);
    QTest::keyClicks(Field("txtPassword"), "typed first");
    keyring.Release();
    QCoreApplication::sendPostedEvents(); // the answer, queued for the dialog by Release
    EXPECT_EQ(Field("txtPassword")->text(), "typed first");
}

// OK closes once the keyring has taken the password; until then Esc waits too.
TEST_F(ProxyDialogTest, OkWaitsForTheKeyringToTakeThePassword) {
    test::FakeKeyring keyring;
    keyring.SetAnswering(test::FakeKeyring::Answering::WhenReleased);
    ASSERT_TRUE(Open());
    Click("optManualProxy");
    Field("txtHost")->setText("proxy");
    Field("txtPort")->setText("3128");
    Field("txtUser")->setText("ned");
    QTest::keyClicks(Field("txtPassword"), "ned's secret");
    Click("cmdOk");
    ASSERT_SOON(keyring.Held() == 1);
    EXPECT_FALSE(Control<QPushButton>("cmdOk")->isEnabled());
    QTest::keyClick(dialog_, Qt::Key_Escape);
    dialog_->close();
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(finished_->count(), 0);

    keyring.Release();
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_EQ(keyring.Entry(std::string(kHttpProxyName) + "/ned@proxy:3128"), "ned's secret");
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
    keyring.SetAnswering(test::FakeKeyring::Answering::AtOnce);
    EXPECT_EQ(Stored(), Manual(Kind::Http, "proxy", 3128, "ned", "ned's secret"));
}

TEST_F(ProxyDialogTest, AKeyringThatNeverAnswersIsGivenUpAndThePasswordKeptInMemory) {
    test::FakeKeyring keyring;
    keyring.SetAnswering(test::FakeKeyring::Answering::Never);
    ASSERT_TRUE(Open());
    Click("optManualProxy");
    Field("txtHost")->setText("proxy");
    Field("txtPort")->setText("3128");
    Field("txtUser")->setText("oz");
    QTest::keyClicks(Field("txtPassword"), "oz's secret");
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    Click("cmdOk");
    ExpectClosedWith(QDialog::Accepted); // within 5 seconds
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    EXPECT_EQ(test::MessageBoxes::ShownMessages().at(0).text, kKeyringNote);
    EXPECT_EQ(proxy_passwords::Load(std::string(kHttpProxyName) + "/oz@proxy:3128").Value(), "oz's secret");
}

enum class CloseWay { CancelButton, Esc, CloseBox };

class ProxyDialogCloseTest : public ProxyDialogTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(ProxyDialogCloseTest, ClosingWithoutOkChangesNothing) {
    const ProxyConfig before = Manual(Kind::Socks5, "proxy", 1080, "hal", "hal's secret");
    Save(before);
    ASSERT_TRUE(Open());
    Click("optNoProxy");
    Field("txtHost")->setText("other");
    QTest::keyClicks(Field("txtPassword"), "changed");
    switch (GetParam()) {
    case CloseWay::CancelButton:
        Click("cmdCancel");
        break;
    case CloseWay::Esc:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        break;
    case CloseWay::CloseBox:
        dialog_->close();
        break;
    }
    ExpectClosedWith(QDialog::Rejected);
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EachWay, ProxyDialogCloseTest,
                         ::testing::Values(CloseWay::CancelButton, CloseWay::Esc, CloseWay::CloseBox));

} // namespace
} // namespace ql
