// The API key dialog as the main window opens it: window-modal over its owner, deleted on close.
// The keyring is the test's own (tests/proxy/fake_keyring.h), or none at all.

#include "services/proxy/api_key.h"
#include "ui/api_key/api_key_dialog.h"
#include "ui/widgets/message_box.h"

#include "tests/proxy/fake_keyring.h"
#include "tests/support/dialog_test.h"
#include "tests/support/qt_wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace ql {
namespace {

using namespace test;

constexpr const char* kEntry = "Tumblr API v2 key";

class ApiKeyDialogTest : public DialogTest<ApiKeyDialog> {
  protected:
    void SetUp() override {
        // A key the keyring takes leaves nothing of an earlier test in this run's memory.
        ASSERT_FALSE(api_key::Save("from-an-earlier-test"));
        MessageBoxes::ClearShownMessages();
        ShowOwner();
    }

    // Opens the dialog with the call the main window uses.
    [[nodiscard]] bool Open() {
        dialog_ = OpenApiKeyDialog(&owner_);
        finished_ = std::make_unique<QSignalSpy>(dialog_.data(), &QDialog::finished);
        return QTest::qWaitForWindowActive(dialog_) && QTest::qWaitFor([this] {
                   return dialog_ && dialog_->isAncestorOf(QApplication::focusWidget());
               });
    }

    QLineEdit* KeyField() { return Control<QLineEdit>("txtKey"); }
    void Click(const char* name) { QTest::mouseClick(Control<QPushButton>(name), Qt::LeftButton); }

    void ExpectClosedWith(QDialog::DialogCode result) {
        ASSERT_SOON(dialog_.isNull()); // deleted on close
        ASSERT_EQ(finished_->count(), 1);
        EXPECT_EQ(finished_->at(0).at(0).toInt(), result);
    }

    FakeKeyring keyring_;
};

// The dialog is usable at once; the stored key fills in when the keyring answers.
TEST_F(ApiKeyDialogTest, SaysWhereToGetAKeyAndFillsInTheStoredOneWhenTheKeyringAnswers) {
    keyring_.Put(kEntry, "stored-key");
    keyring_.SetAnswering(FakeKeyring::Answering::WhenReleased);
    ASSERT_TRUE(Open());
    EXPECT_EQ(dialog_->objectName(), "frmApiKey");
    EXPECT_TRUE(dialog_->isModal());
    const QString intro = Control<QLabel>("lblIntro")->text();
    EXPECT_TRUE(intro.contains("https://www.tumblr.com/oauth/apps")) << intro.toStdString();
    EXPECT_TRUE(intro.contains("OAuth consumer key")) << intro.toStdString();
    EXPECT_EQ(KeyField()->echoMode(), QLineEdit::Password);

    ASSERT_SOON(keyring_.Held() == 1);
    EXPECT_EQ(KeyField()->text(), "");
    EXPECT_FALSE(Control<QPushButton>("cmdRemove")->isEnabled());
    keyring_.Release();
    EXPECT_SOON_EQ(KeyField()->text(), QStringLiteral("stored-key"));
    EXPECT_TRUE(Control<QPushButton>("cmdRemove")->isEnabled());

    // OK with the field untouched writes nothing.
    Click("cmdOk");
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_EQ(keyring_.Held(), 0u);
    EXPECT_EQ(keyring_.Entry(kEntry), "stored-key");
}

// A key typed before the keyring answers stays, and OK stores it without the blanks around it,
// once the keyring has taken it.
TEST_F(ApiKeyDialogTest, OkStoresTheTypedKeyOnceTheKeyringTookIt) {
    keyring_.Put(kEntry, "old-key");
    keyring_.SetAnswering(FakeKeyring::Answering::WhenReleased);
    ASSERT_TRUE(Open());
    ASSERT_SOON(keyring_.Held() == 1);
    QTest::keyClicks(KeyField(), "  new-key ");
    keyring_.Release();
    QCoreApplication::sendPostedEvents(); // the answer, queued for the dialog by Release
    EXPECT_EQ(KeyField()->text(), "  new-key ");

    Click("cmdOk");
    ASSERT_SOON(keyring_.Held() == 1);
    EXPECT_FALSE(Control<QPushButton>("cmdOk")->isEnabled());
    QTest::keyClick(dialog_, Qt::Key_Escape);
    EXPECT_TRUE(dialog_->isVisible()) << "the dialog waits for the keyring";
    keyring_.Release();
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_EQ(keyring_.Entry(kEntry), "new-key");
    EXPECT_TRUE(MessageBoxes::ShownMessages().isEmpty());
}

TEST_F(ApiKeyDialogTest, AnImplausibleKeyIsRefusedAndTheDialogStaysOpen) {
    keyring_.Put(kEntry, "kept-key");
    ASSERT_TRUE(Open());
    EXPECT_SOON_EQ(KeyField()->text(), QStringLiteral("kept-key"));
    const std::vector<std::pair<QString, std::string>> cases = {
        {"   ", "The key is empty."},
        {"two\tparts", "The key holds control characters."},
        {QString(201, 'k'), "The key is longer than 200 characters."},
    };
    for (const auto& [pasted, reason] : cases) {
        SCOPED_TRACE(reason);
        QApplication::clipboard()->setText(pasted);
        KeyField()->selectAll();
        KeyField()->paste();
        ASSERT_EQ(KeyField()->text(), pasted);
        MessageBoxes::ClearShownMessages();
        MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
        Click("cmdOk");
        ASSERT_EQ(MessageBoxes::ShownMessages().size(), 1);
        EXPECT_EQ(MessageBoxes::ShownMessages().at(0).text,
                  "This is not an OAuth consumer key.\r\n\r\n" + reason);
        EXPECT_EQ(MessageBoxes::ShownMessages().at(0).style, MessageStyle::CriticalOk);
        EXPECT_SOON(KeyField()->hasFocus());
        ASSERT_FALSE(dialog_.isNull());
        EXPECT_EQ(finished_->count(), 0);
    }
    EXPECT_EQ(keyring_.Entry(kEntry), "kept-key");
}

TEST_F(ApiKeyDialogTest, RemoveKeyRemovesTheStoredKeyAndCancelChangesNothing) {
    keyring_.Put(kEntry, "kept-key");
    ASSERT_TRUE(Open());
    EXPECT_SOON_EQ(KeyField()->text(), QStringLiteral("kept-key"));
    QTest::keyClicks(KeyField(), "changed");
    Click("cmdCancel");
    ExpectClosedWith(QDialog::Rejected);
    EXPECT_EQ(keyring_.Entry(kEntry), "kept-key");

    ASSERT_TRUE(Open());
    ASSERT_SOON(Control<QPushButton>("cmdRemove")->isEnabled());
    Click("cmdRemove");
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_SOON(!keyring_.Entry(kEntry).has_value());
    EXPECT_EQ(api_key::Load().Value(), "");
}

// Without a keyring the stored key is not known, and a key given is kept for this run only;
// both are said.
TEST_F(ApiKeyDialogTest, WithoutAKeyringTheKeyIsKeptInMemoryAndTheDialogSaysSo) {
    keyring::SetBackendForTesting({}); // the desktop's, which the tests cannot reach
    ASSERT_TRUE(Open());
    auto* note = Control<QLabel>("lblKeyringNote");
    EXPECT_SOON_EQ(note->text(),
                   QStringLiteral("No keyring answered, so the stored key is not known: paste it again."));
    EXPECT_TRUE(note->isVisible());

    QTest::keyClicks(KeyField(), "memory-key");
    MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    Click("cmdOk");
    ExpectClosedWith(QDialog::Accepted);
    ASSERT_EQ(MessageBoxes::ShownMessages().size(), 1);
    EXPECT_EQ(MessageBoxes::ShownMessages().at(0).text,
              "No keyring answered: the key is kept until Quiverleaf closes.");
    EXPECT_EQ(MessageBoxes::ShownMessages().at(0).style, MessageStyle::Information);
    EXPECT_EQ(api_key::Load().Value(), "memory-key");

    ASSERT_TRUE(Open());
    EXPECT_TRUE(Control<QLabel>("lblKeyringNote")->isVisible());
    EXPECT_SOON_EQ(KeyField()->text(), QStringLiteral("memory-key"));
    dialog_->reject();
    ExpectClosedWith(QDialog::Rejected);
}

} // namespace
} // namespace ql
