// Message boxes: the real box of each style and its answers, the test hooks and the About box.

#include "tests/support/dialog_hooks.h"
#include "tests/widgets/dialog_answerer.h"

#include "ui/widgets/about_box.h"
#include "ui/widgets/dialog_window.h"
#include "ui/widgets/file_dialog.h"
#include "ui/widgets/message_box.h"

#include "services/app_info.h"
#include "services/support/text_ops.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <iterator>

namespace ql {
namespace {

using test::DialogAnswerer;

// What a shown box looked like.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format = Qt::AutoText;
    const QWidget* parent = nullptr;
    bool modal = false;
    // Derived from the icon: QMessageBox reports NoIcon once a pixmap of its own was set.
    bool customPicture = false;
};

// Copies everything out while the box is open, because the tests compare after the call that
// showed it has returned. The values stand in the order of SeenBox's fields; a field added there
// must be added at the same place here.
SeenBox Inspect(const QMessageBox* box) {
    return {box->windowTitle(), box->text(),         box->icon(),    box->standardButtons(),
            box->textFormat(),  box->parentWidget(), box->isModal(), box->icon() == QMessageBox::NoIcon};
}

class MessageBoxTest : public ::testing::Test {
  protected:
    // The record of messages is reached through static calls and outlives a fixture, so messages
    // of an earlier test would upset the counts below.
    void SetUp() override { test::MessageBoxes::ClearShownMessages(); }

    QWidget window;
};

TEST_F(MessageBoxTest, EachStyleShowsItsIconAndButtonsAndGivesTheAnswerClicked) {
    struct Case {
        MessageStyle style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton clicked; // NoButton: Esc
        MessageAnswer answer;
    };
    // Esc has a row for both kinds of critical box: with Ok as the only button it counts as Ok,
    // with Retry and Cancel it counts as Cancel.
    const Case cases[] = {
        {MessageStyle::CriticalOk, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
         MessageAnswer::Ok},
        {MessageStyle::CriticalOk, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton,
         MessageAnswer::Ok},
        {MessageStyle::CriticalRetryCancel, QMessageBox::Critical, QMessageBox::Retry | QMessageBox::Cancel,
         QMessageBox::Retry, MessageAnswer::Retry},
        {MessageStyle::CriticalRetryCancel, QMessageBox::Critical, QMessageBox::Retry | QMessageBox::Cancel,
         QMessageBox::Cancel, MessageAnswer::Cancel},
        {MessageStyle::CriticalRetryCancel, QMessageBox::Critical, QMessageBox::Retry | QMessageBox::Cancel,
         QMessageBox::NoButton, MessageAnswer::Cancel},
        {MessageStyle::Information, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok,
         MessageAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << int(c.style) << ", button " << c.clicked);
        SeenBox seen;
        // Made anew for each case, so DialogsShown() counts this case's box alone.
        DialogAnswerer person([&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            seen = Inspect(box);
            if (c.clicked == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(c.clicked)->click();
        });
        // The message has no title, so the box must fall back to kProgramTitle. Its CR LF pairs
        // must arrive as plain line feeds: "Lead.\r\n\r\n" is shown as "Lead.\n\n".
        EXPECT_EQ(MessageBox::Show(&window, {"Lead.\r\n\r\n<b>details</b>", c.style}), c.answer);
        EXPECT_EQ(person.DialogsShown(), 1);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.title, kProgramTitle);
        EXPECT_EQ(seen.text, "Lead.\n\n<b>details</b>");
        EXPECT_EQ(seen.format, Qt::PlainText) << "quoted markup is shown as it is";
        EXPECT_EQ(seen.parent, &window);
        EXPECT_TRUE(seen.modal);
    }
    // SetUp emptied the record and each case shows one box, so six cases leave six messages.
    EXPECT_EQ(test::MessageBoxes::ShownMessages().size(), int(std::size(cases)))
        << "shown boxes are recorded too";
}

TEST_F(MessageBoxTest, HookAnswersTheNextBoxOnceAndEveryMessageIsRecorded) {
    // No DialogAnswerer exists at this point: if the hook failed to answer, the box would stay
    // open and the test would hang.
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Retry);
    EXPECT_EQ(MessageBox::Show(&window, {"Can't connect.", MessageStyle::CriticalRetryCancel}),
              MessageAnswer::Retry);
    // The hook is spent: the next box is a real one.
    DialogAnswerer person([](QDialog* dialog) { dialog->reject(); });
    // The box is rejected, not accepted, and the answer is still Ok, the only one an information
    // box has.
    EXPECT_EQ(MessageBox::Show(&window, {"Done.", MessageStyle::Information, "Crop saved XML file"}),
              MessageAnswer::Ok);
    EXPECT_EQ(person.DialogsShown(), 1);

    // A copy of the list, taken before the record is cleared below. It holds the hooked message
    // first and the really shown one second.
    const QList<Message> shown = test::MessageBoxes::ShownMessages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, "Can't connect.");
    EXPECT_EQ(shown[0].style, MessageStyle::CriticalRetryCancel);
    // The request gave no title, so the record must hold the one filled in, not the empty one
    // passed.
    EXPECT_EQ(shown[0].title, kProgramTitle) << "the title the box got";
    EXPECT_EQ(shown[1].title, "Crop saved XML file");
    test::MessageBoxes::ClearShownMessages();
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
}

TEST_F(MessageBoxTest, AboutBoxNamesTheProgramItsVersionAndTheDedication) {
    const std::string text = "Quiverleaf " + FormatVersion(kVersionMajor, kVersionMinor, kVersionRevision) +
                             "\r\n\r\nFor everyone who keeps a picture blog.";
    // The first call is answered by the hook, so it shows no box and only leaves the message to
    // compare.
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    ShowAbout(&window, "For everyone who keeps a picture blog.");
    const QList<Message> shown = test::MessageBoxes::ShownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].style, MessageStyle::Information);
    EXPECT_EQ(shown[0].title, kProgramTitle);
    EXPECT_EQ(shown[0].text, text);

    // Shown for real, it carries the window's icon in place of the information icon.
    QPixmap icon(32, 32);
    // A new QPixmap has undefined contents until it is filled.
    icon.fill(Qt::red);
    window.setWindowIcon(QIcon(icon));
    SeenBox seen;
    DialogAnswerer person([&](QDialog* dialog) {
        seen = Inspect(qobject_cast<QMessageBox*>(dialog));
        dialog->accept();
    });
    ShowAbout(&window, "For everyone who keeps a picture blog.");
    EXPECT_EQ(seen.title, kProgramTitle);
    // The record keeps the CR LF of the message, the box shows line feeds, so the expected text is
    // converted before comparing.
    EXPECT_EQ(seen.text, QString::fromStdString(text).replace("\r\n", "\n"));
    EXPECT_TRUE(seen.customPicture);
}

// What every dialog of the program must be: a title and a close button only, a window of its
// owner's window.
void ExpectDialogWindowOf(const QWidget* dialog, QWidget& owner) {
    // Call this only while the dialog and its owner are shown: a widget has no window handle
    // before its native window is created.
    const Qt::WindowFlags flags = dialog->windowFlags();
    // Masking with both hints and comparing with no flags at all demands that neither is set; a
    // plain EXPECT_FALSE on one hint would miss the other.
    EXPECT_EQ(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint), Qt::WindowFlags());
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // The ASSERT returns from this helper alone, which is enough to keep the next line from using
    // a null handle.
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), owner.windowHandle());
}

TEST_F(MessageBoxTest, BoxesAndFileDialogsAreDialogWindowsOfTheirOwnerWideEnoughForWhatTheyShow) {
    // The owner must have its native window before a dialog opens, since its handle is what the
    // transient parent is compared with.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A short text under a long title: the box is as wide as the title needs.
    int width = 0;
    int widthForTitle = 0;
    DialogAnswerer person([&](QDialog* dialog) {
        ExpectDialogWindowOf(dialog, window);
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            // Both widths are taken here because the box can be measured only while it is shown.
            width = box->width();
            widthForTitle = WidthForTitle(box);
        } else if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            // The size column fits "1023.99 MiB".
            auto* view = files->findChild<QTreeView*>("treeView");
            // "treeView" is the object name of the detail list in Qt's own file dialog; a native
            // dialog would have no such child.
            EXPECT_NE(view, nullptr);
            // EXPECT_NE does not stop the callback, so the pointer is tested again, and reject()
            // below is still reached to close the dialog.
            if (view) {
                // Column 1 of the list is the size column; column 0 holds the name.
                EXPECT_GE(view->header()->sectionSize(1),
                          view->fontMetrics().horizontalAdvance(QStringLiteral("1023.99 MiB")));
            }
        }
        dialog->reject();
    });
    MessageBox::Show(&window, {"Done.", MessageStyle::Information, "Crop saved XML file - Quiverleaf"});
    EXPECT_GE(width, widthForTitle);
    // Without this the test would pass if the callback never saw a box: both widths would still be
    // 0, and 0 >= 0 holds.
    EXPECT_GT(widthForTitle, 0);
    // A control of the window as the owner: still a window of the window.
    QWidget* control = new QWidget(&window);
    // The owner passed is a child control, yet the callback still expects the transient parent to
    // be the top-level window's handle.
    FileDialog::GetOpenFileName(control, {"Choose XML file", "XML files (*.xml)", "", "", ""});
    EXPECT_EQ(person.DialogsShown(), 2);

    // A window manager that iconifies a dialog anyway (and its owner with it) is undone.
    QDialog dialog(&window);
    SetUpDialogWindow(&dialog);
    dialog.show();
    // The owner is minimized first, so undoing the dialog's state has to bring back both windows.
    window.setWindowState(Qt::WindowMinimized);
    dialog.setWindowState(Qt::WindowMinimized);
    // Checked at once, without running the event loop: the undoing must be complete when
    // setWindowState returns.
    EXPECT_FALSE(dialog.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
}

} // namespace
} // namespace ql
