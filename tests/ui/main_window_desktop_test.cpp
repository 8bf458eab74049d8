// The main window on a desktop: its dialogs' window kind, the wrapping of the big boxes, the
// focus frame, and dropping a backup file on the window.
#include "tests/ui/main_window_fixture.h"

#include "services/settings_store/settings_store.h"
#include "services/support/paths.h"

#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>
#include <QWindow>

#include <filesystem>

namespace ql::test {
namespace {

// The tests drive a real main window: Open shows it, Find gets its controls by object name, and
// clicks, focus changes and drag events sent to them stand for the user. Checks on things that
// settle only while events run use the EXPECT_SOON family; the others read the state at once. The
// drop tests also look at the stored settings and at the recorded boxes and dialogs, so a drop is
// followed from the event to what outlasts the window.
constexpr Qt::WindowFlags kNoMinMax = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

TEST_F(MainWindowTest, SettingsDialogHasOnlyATitleAndACloseButtonAndBelongsToTheWindow) {
    frmMain& window = Open();
    Find<QPushButton>("cmdSettings")->click();
    QDialog* dialog = nullptr;
    // The condition is evaluated again and again until it holds, and the assignment inside it
    // leaves the dialog in the variable for the checks below.
    ASSERT_SOON((dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr);
    // The mask keeps just the two button bits, so equality with empty flags means that neither is
    // set.
    EXPECT_EQ(dialog->windowFlags() & kNoMinMax, Qt::WindowFlags());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowTitleHint);
    // A widget has no window handle until its native window exists, so this is checked before the
    // handle is used.
    ASSERT_NE(dialog->windowHandle(), nullptr);
    // The transient parent is what tells a window manager that the dialog belongs to the main
    // window.
    EXPECT_EQ(dialog->windowHandle()->transientParent(), window.windowHandle());

    // A window manager that iconifies the dialog anyway gets it and the window back at once.
    dialog->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(dialog->windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    dialog->reject();
}

TEST_F(MainWindowTest, BigBoxesWrapLongLinesWithoutAHorizontalScrollBar) {
    Open();
    // One long line without a blank (as a fetched answer's second line) and one with blanks.
    const QString unbroken = QString(600, 'x');
    const QString words = QString("word ").repeated(120);
    for (const char* name : {"txtReceivedXML", "txtGeneratedPost"}) {
        SCOPED_TRACE(name);
        auto* box = Find<QPlainTextEdit>(name);
        box->setPlainText("<?xml version=\"1.0\"?>\n" + unbroken + "\n" + words);
        EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The policy alone would merely hide the bar. A maximum of 0 shows that no text reaches
        // beyond the right edge.
        EXPECT_SOON(box->horizontalScrollBar()->maximum() == 0);
        // Blocks count from 0, and block 0 is the XML declaration.
        const QTextBlock second = box->document()->findBlockByNumber(1);
        const QTextBlock third = box->document()->findBlockByNumber(2);
        EXPECT_SOON(second.layout()->lineCount() > 1);
        EXPECT_GT(third.layout()->lineCount(), 1);
        // Lines with blanks break at a blank, not inside a word.
        const QTextLine first = third.layout()->lineAt(0);
        // The length of a wrapped line includes the blank it breaks at. If 16 words fit, the line
        // has 80 characters and the one at index 79 is that blank; a break inside a word would
        // find a letter here.
        EXPECT_EQ(third.text().at(first.textStart() + first.textLength() - 1), ' ');
    }
}

TEST_F(MainWindowTest, TheFocusedListOrBoxShowsAFrame) {
    Open();
    for (const char* name : {"cboGenerationMethod", "txtSearchFor", "txtGeneratedPost", "txtHostName"}) {
        SCOPED_TRACE(name);
        QWidget* control = Find(name);
        control->setFocus(Qt::TabFocusReason);
        QWidget* frame = window_->findChild<QWidget*>("focusFrame");
        ASSERT_NE(frame, nullptr);
        // A single frame serves all these controls by becoming a child of the one that has the
        // focus.
        EXPECT_SOON(frame->parentWidget() == control && frame->isVisible());
        // A child's geometry is in its parent's coordinates, so a frame that covers the control
        // exactly equals the control's own rect.
        EXPECT_EQ(frame->geometry(), control->rect());
    }
    // The frame is expected to be hidden, not destroyed: the check below still finds it under the
    // window.
    Find("cmdGeneratePost")->setFocus(Qt::TabFocusReason);
    EXPECT_SOON(!window_->findChild<QWidget*>("focusFrame")->isVisible()) << "a button shows its own";
}

class MainWindowDropTest : public MainWindowTest {
  protected:
    // Drags data over target and drops it there, as a file manager does; whether the drag was
    // taken.
    bool Drop(QWidget* target, const QMimeData& data) {
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // In a real drag, a widget that refuses the enter event gets no drop, so none is sent here
        // either.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        // sendEvent returns only after the event was handled, so its accepted state can be read
        // right away.
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    // A store made for this call reads what was saved rather than what the window remembers; ""
    // means that no folder was stored.
    static std::string StoredFolder() {
        return SettingsStore().GetText(kOfnPathsSection, settings_keys::kLastOpenXmlDirectory.key, "");
    }
};

TEST_F(MainWindowDropTest, ADroppedBackupBecomesTheCurrentFileAsChooseXmlFileMakesIt) {
    frmMain& window = Open();
    const std::string folder = dataDir_.File("backups");
    std::filesystem::create_directory(folder);
    // The blank in the name has to survive the way through the URL and back to a path.
    const std::string backup = folder + "/blog backup.xml";
    WriteFile(backup, "<tumblr><posts></posts></tumblr>");
    // Old text in the box makes it visible that the drop clears it.
    Find<QPlainTextEdit>("txtReceivedXML")->setPlainText("<old/>");

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(backup))});
    // Dropped on a text box of page 1, which would otherwise take the link as text.
    ASSERT_TRUE(Drop(Find("txtHostName"), data));
    EXPECT_EQ(window.XMLFileName().toStdString(), backup);
    EXPECT_TRUE(Find("cntSettings_1")->isVisible()) << "the saved-file page shows";
    auto* fileName = Find<QLineEdit>("txtXMLFileName");
    EXPECT_EQ(fileName->text().toStdString(), backup);
    // With the cursor at the end and nothing selected, a path too long for the box shows its file
    // name.
    EXPECT_EQ(fileName->cursorPosition(), fileName->text().size());
    EXPECT_FALSE(fileName->hasSelectedText());
    EXPECT_SOON_EQ(QApplication::focusWidget(), Find("cboGenerationMethod"));
    EXPECT_EQ(Find<QPlainTextEdit>("txtReceivedXML")->toPlainText(), "");
    EXPECT_EQ(StoredFolder(), folder);
    // The box under the drop must stay empty: the window took the file, and the link was not
    // inserted as text.
    EXPECT_EQ(Find<QLineEdit>("txtHostName")->text(), "");
}

// A tumblr-backup folder dropped on the window generates as a file does; Tools > Include pictures
// of text posts adds the pictures of text posts, and is kept across restarts.
TEST_F(MainWindowDropTest, ADroppedBackupFolderGeneratesAndTheToolsEntryAddsTextPostPictures) {
    frmMain& window = Open();
    const std::string folder = dataDir_.File("blog");
    std::filesystem::create_directories(folder + "/json");
    WriteFile(folder + "/json/1.json", R"({"id":1,"type":"photo","timestamp":1,"post_url":"http://b/post/1",)"
                                       R"("photos":[{"original_size":{"url":"http://m/1","width":9}}]})");
    WriteFile(folder + "/json/2.json", R"({"id":2,"type":"text","timestamp":2,"post_url":"http://b/post/2",)"
                                       R"("body":"<img src='https://64.media.tumblr.com/t.jpg'>"})");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder))});
    ASSERT_TRUE(Drop(&window, data));
    EXPECT_EQ(window.XMLFileName().toStdString(), folder);
    Find<QComboBox>("cboGenerationMethod")->setCurrentIndex(18);

    auto generate = [&](bool withNote) {
        ql::test::MessageBoxes::ClearShownMessages();
        if (withNote)
            ql::test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
        Find<QPushButton>("cmdGeneratePost")->click();
        EXPECT_SOON(!window_->IsOnline());
    };
    // The note comes once the post it speaks of is shown.
    std::string postWhenNoted = "(no note)";
    ql::test::MessageBoxes::SetOnAsked([&](const Message&) { postWhenNoted = window.GeneratedPostText(); });
    generate(true);
    ql::test::MessageBoxes::SetOnAsked({});
    EXPECT_EQ(postWhenNoted, "http://m/1");
    EXPECT_EQ(window.GeneratedPostText(), "http://m/1");
    ASSERT_EQ(ql::test::MessageBoxes::ShownMessages().size(), 1);
    EXPECT_NE(ql::test::MessageBoxes::ShownMessages()[0].text.find("Tools > Include pictures of text posts"),
              std::string::npos);

    auto* pictures = Find<QAction>("mnuTools_2");
    EXPECT_FALSE(pictures->isChecked());
    pictures->trigger();
    generate(false);
    EXPECT_EQ(window.GeneratedPostText(), "http://m/1\r\nhttps://64.media.tumblr.com/t.jpg");
    EXPECT_TRUE(ql::test::MessageBoxes::ShownMessages().empty());
    window_.reset();

    // Kept across a restart; Open backup folder... takes a folder from its dialog, and Choose
    // XML file... offers JSON files too.
    frmMain& again = Open();
    EXPECT_TRUE(Find<QAction>("mnuTools_2")->isChecked());
    ql::test::FileDialogs::SetNextFileName(QString::fromStdString(folder + "/json"));
    Find<QAction>("mnuTools_1")->trigger();
    EXPECT_EQ(again.XMLFileName().toStdString(), folder + "/json");
    ql::test::FileDialogs::SetNextFileName("");
    Find<QPushButton>("cmdLoadXMLFile")->click();
    EXPECT_EQ(ql::test::FileDialogs::LastOptions().filter, "Tumblr backups (*.xml *.json);;All files (*)");
}

TEST_F(MainWindowDropTest, AnythingElseDroppedChangesNothing) {
    frmMain& window = Open();
    const std::string backup = dataDir_.File("a.xml");
    const std::string other = dataDir_.File("b.xml");
    // Both files exist, so the case with two fails because of their number and not because one is
    // missing.
    WriteFile(backup, "<tumblr/>");
    WriteFile(other, "<tumblr/>");
    struct Case {
        const char* what;
        QList<QUrl> urls;
        QString text;
    };
    const Case cases[] = {
        {"plain text", {}, "blog.example.com"},
        {"a web address", {QUrl("http://blog.example.com/backup.xml")}, {}},
        {"two files",
         {QUrl::fromLocalFile(QString::fromStdString(backup)),
          QUrl::fromLocalFile(QString::fromStdString(other))},
         {}},
        {"a missing file", {QUrl::fromLocalFile(QString::fromStdString(dataDir_.File("gone.xml")))}, {}},
    };
    // One window serves all cases, so each has to leave it as it was for the checks of the next to
    // mean anything.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        // Only the formats a case has are set, so the plain text comes without URLs and the URLs
        // without a text of their own.
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        if (!c.text.isEmpty())
            data.setText(c.text);
        // On the window itself and on a read-only box: neither takes it.
        EXPECT_FALSE(Drop(&window, data));
        EXPECT_FALSE(Drop(Find("txtGeneratedPost"), data));
        EXPECT_EQ(window.XMLFileName(), "");
        // An accepted file would have switched to cntSettings_1, so the first page still showing
        // means that no drop was acted on.
        EXPECT_TRUE(Find("cntSettings_0")->isVisible());
        EXPECT_EQ(StoredFolder(), "");
    }
}

} // namespace
} // namespace ql::test
