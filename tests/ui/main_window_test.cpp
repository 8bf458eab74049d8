/*
 * Drives the main window through its widgets, keys and stored files, and checks what a user would
 * see. A test opens the window with the fixture's Open, then acts on widgets looked up by object
 * name. Where saved state matters, the test closes the window and opens it again, so the second
 * window reads what the first one wrote. Answers for file dialogs and message boxes are set before
 * the action that raises them. Shown messages add up across Open and Close until they are cleared,
 * so a count of 2 after a close includes the one from the start.
 */
#include "tests/ui/main_window_fixture.h"

#include "services/messages/guide_messages.h"
#include "ui/widgets/pick_entry.h"
#include "ui/widgets/read_me.h"
#include <framewick/panel_interface.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <filesystem>

#include <sys/stat.h>

namespace ql::test {
namespace {

// Object names of the four query boxes. The order matters: the reopen test pairs them by index
// with its own array of texts.
const char* const kQueryBoxes[] = {"txtHostName", "txtTagName", "txtStartFrom", "txtNumRead"};

TEST_F(MainWindowTest, FirstStartShowsEmptyQueriesMethodZeroAndPageOne) {
    frmMain& window = Open();
    EXPECT_EQ(window.windowTitle(), "Quiverleaf");
    for (const char* name : kQueryBoxes)
        EXPECT_EQ(Find<QLineEdit>(name)->text(), "") << name;
    auto* methods = Find<QComboBox>("cboGenerationMethod");
    // With 27 methods the valid indexes run from 0 to 26. The tests below rely on this: 17 is
    // restored as it is, while 30 falls back to 0.
    EXPECT_EQ(methods->count(), 27);
    EXPECT_EQ(methods->currentIndex(), 0);
    // isVisible is true only when the window and all parents in between are shown too, so this
    // also checks that the page is really on screen.
    EXPECT_TRUE(Find("cntSettings_0")->isVisible());
    EXPECT_FALSE(Find("cntSettings_1")->isVisible());
    EXPECT_SOON_EQ(QApplication::focusWidget(), Find("txtHostName"));
    EXPECT_EQ(Find<QLabel>("lblItemCount")->text(), "Items in post: 0");

    // The progress display: two panels of the control library, hidden, the inner one inset.
    EXPECT_FALSE(Find("pnlProgress")->isVisible());
    // The cast gives null when the widget doesn't implement the control library's interface, so it
    // is asserted before the border style is read through it.
    auto* inner = qobject_cast<framewick::PanelInterface*>(Find("pnlProgressInner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->borderStyle(), framewick::pbs3DInset);
    auto* outer = qobject_cast<framewick::PanelInterface*>(Find("pnlProgress"));
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->borderStyle(), framewick::pbs3DRaised);
}

TEST_F(MainWindowTest, CloseAndReopenRestoresQueriesMethodAndPage) {
    Open();
    // The outer spaces and the empty text are deliberate: everything must come back character for
    // character, so trimming on save or load would fail here. Even " 20" is kept as typed.
    const QString texts[] = {"  blog.example.com ", "cats ", "", " 20"};
    for (size_t i = 0; i < std::size(kQueryBoxes); ++i)
        Find<QLineEdit>(kQueryBoxes[i])->setText(texts[i]);
    Find<QComboBox>("cboGenerationMethod")->setCurrentIndex(17);
    Find<QAction>("mnuMain_1")->trigger();
    // Closing is what stores the values, so the second Open below means nothing unless this
    // succeeded.
    ASSERT_TRUE(Close());

    Open();
    for (size_t i = 0; i < std::size(kQueryBoxes); ++i)
        EXPECT_EQ(Find<QLineEdit>(kQueryBoxes[i])->text(), texts[i]) << kQueryBoxes[i];
    EXPECT_EQ(Find<QComboBox>("cboGenerationMethod")->currentIndex(), 17);
    EXPECT_TRUE(Find("cntSettings_1")->isVisible());
    EXPECT_FALSE(Find("cntSettings_0")->isVisible());
    // The focus goes to a box of the restored page; the host name box, where a first start puts
    // it, is on the page now hidden.
    EXPECT_SOON_EQ(QApplication::focusWidget(), Find("txtXMLFileName"));
}

TEST_F(MainWindowTest, StoredValuesOutOfRangeFallBackToMethodZeroAndPageOne) {
    // 30 lies past the last method, 26, and 7 is likewise no page. Both are stored before Open,
    // since the window reads them as it starts.
    StoreNumber(kMainSection, "Generation Method", 30);
    StoreNumber(kMainSection, "Current Tab", 7);
    Open();
    EXPECT_EQ(Find<QComboBox>("cboGenerationMethod")->currentIndex(), 0);
    EXPECT_TRUE(Find("cntSettings_0")->isVisible());
    StoreText(kMainSection, "Generation Method", "many");
    ASSERT_TRUE(Close());
    Open();
    EXPECT_EQ(Find<QComboBox>("cboGenerationMethod")->currentIndex(), 0);
}

// A first start says what to do, in the empty post box; a post takes its place.
TEST_F(MainWindowTest, TheEmptyPostBoxSaysWhatToDoFirst) {
    Open();
    auto* postBox = Find<QPlainTextEdit>("txtGeneratedPost");
    EXPECT_EQ(postBox->toPlainText(), "");
    // The hint is placeholder text, which toPlainText leaves out, so the box still counts as
    // empty. Qt stops showing it once the box holds text.
    EXPECT_EQ(postBox->placeholderText().toStdString(), frmMain::kFirstStepsHint);
}

// The window opens within the screen's available area, with room left for a window manager's
// frame, however large its designed size (640 x 600) is at the screen's scale. It runs on a
// screen smaller than that (tests/ui/small_screen.json, given by its own ctest entry).
TEST_F(MainWindowTest, TheWindowOpensWithinASmallScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // 48 pixels of height are kept for the frame. An available height of 648 leaves exactly 600,
    // so the designed size fits and the test is skipped; at 647 it runs.
    if (available.height() - 48 >= 600)
        GTEST_SKIP() << "the screen is large enough for the designed size; ctest runs this test again "
                        "on a small screen";
    frmMain& window = Open();
    EXPECT_LE(window.height(), available.height() - 48) << window.width() << "x" << window.height() << " in "
                                                        << available.width() << "x" << available.height();
    EXPECT_LE(window.width(), available.width() - 16);
    // Fitting the screen must not squeeze the window below the height its layout needs.
    EXPECT_GE(window.height(), window.minimumSizeHint().height());
    EXPECT_TRUE(available.contains(window.geometry())) << "centred in the available area";
}

TEST_F(MainWindowTest, EscClosesTheIdleWindowAndSaves) {
    frmMain& window = Open();
    Find<QLineEdit>("txtHostName")->setText("pictures.example.org");
    // The key goes to the focused box, not to the window, as a real key press would, so the box
    // must let Esc through.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // The window is closed but its object still exists, so what this fresh store reads was written
    // by the close itself and not by a destructor. The default "?" would show a value that was
    // never stored.
    SettingsStore store;
    EXPECT_EQ(store.GetText(kQueryParametersSection, "Host Name", "?"), "pictures.example.org");
    // All three histories are written, although nothing was recorded.
    for (const char* file : {"Host Name History.DAT", "Tag Name History.DAT", "Search For History.DAT"})
        EXPECT_TRUE(std::filesystem::exists(dataDir_.File(file))) << file;
}

TEST_F(MainWindowTest, EnterPressesTheButtonOfTheFocusedBox) {
    Open();
    const std::pair<const char*, const char*> cases[] = {
        {"txtHostName", "cmdGetXML"},
        {"txtTagName", "cmdGetXML"},
        {"txtStartFrom", "cmdGetXML"},
        {"txtNumRead", "cmdGetXML"},
        {"txtGeneratedPost", "cmdCopyGeneratedPost"},
        {"txtXMLFileName", "cmdLoadXMLFile"},
        {"txtSearchFor", "cmdGeneratePost"},
        {"cboGenerationMethod", "cmdGeneratePost"},
    };
    for (const auto& [box, button] : cases) {
        QWidget* target = Find(box);
        // A box on a hidden page can't take the focus, so its page is brought up first. The file
        // name box needs the second page; text boxes placed directly on the first page need that
        // one. For the others the page is left as it is.
        if (std::string(box) == "txtXMLFileName")
            Find<QAction>("mnuMain_1")->trigger();
        else if (std::string(box).rfind("txt", 0) == 0 && target->parentWidget() == Find("cntSettings_0"))
            Find<QAction>("mnuMain_0")->trigger();
        target->setFocus();
        EXPECT_SOON_EQ(QApplication::focusWidget(), target);
        // The spy has to be in place before the key press. Exactly one click is expected: Enter
        // must neither be lost nor press the button twice.
        QSignalSpy pressed(Find<QPushButton>(button), &QPushButton::clicked);
        test::FileDialogs::SetNextFileName("");               // the file dialog is answered with a cancel
        test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok); // and a generation's "no XML" message
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(pressed.count(), 1) << box << " -> " << button;
        // The next case starts only after the window is offline again, so that work begun by this
        // press can't disturb it.
        ASSERT_SOON(!window_->IsOnline());
    }
}

TEST_F(MainWindowTest, ControlPageKeysSwitchPagesAndFocus) {
    Open();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_TRUE(Find("cntSettings_1")->isVisible());
    EXPECT_SOON_EQ(QApplication::focusWidget(), Find("txtXMLFileName"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_TRUE(Find("cntSettings_0")->isVisible());
    EXPECT_SOON_EQ(QApplication::focusWidget(), Find("txtHostName"));
    // Only Ctrl alone counts.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier | Qt::ShiftModifier);
    // The first page was showing before the key press, so finding it still there means that
    // Ctrl+Shift+PageDown was ignored.
    EXPECT_TRUE(Find("cntSettings_0")->isVisible());
}

TEST_F(MainWindowTest, ShiftEnterOnGenerateOnlyOpensTheFormatMenuAndMenuBarKeysStayTheMenuBars) {
    frmMain& window = Open();
    auto* generate = Find<QPushButton>("cmdGeneratePost");
    generate->setFocus();
    EXPECT_SOON_EQ(QApplication::focusWidget(), static_cast<QWidget*>(generate));
    QTest::keyClick(generate, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_SOON(QApplication::activePopupWidget() != nullptr);
    EXPECT_FALSE(window.IsOnline()) << "no generation besides the menu";
    // Esc is sent to the menu itself. Sent to the idle window, it would close the program's window
    // instead.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_SOON(QApplication::activePopupWidget() == nullptr);
    // A generation without XML would have raised a message, so an empty list is further proof that
    // only the menu opened.
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());

    // Alt gives the menu bar the keyboard; Esc then leaves the menu bar, not the program.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
    // Whether Alt moves the focus to the menu bar depends on the widget style, so the Esc check
    // runs only where it did.
    if (qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(MainWindowTest, TextBoxesSelectAllTheirTextOnFocus) {
    Open();
    auto* tag = Find<QLineEdit>("txtTagName");
    // setText leaves nothing selected, so the selection found at the end can only come from the
    // box gaining the focus.
    tag->setText("kittens");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // host name -> its history button
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // -> tag name
    EXPECT_SOON_EQ(QApplication::focusWidget(), tag);
    EXPECT_SOON_EQ(tag->selectedText(), QString("kittens"));
}

TEST_F(MainWindowTest, ChoosingAFileMakesItCurrentAndRemembersItsFolder) {
    frmMain& window = Open();
    const std::string path = dataDir_.File("backup.xml");
    WriteFile(path, "<tumblr/>");
    Find<QAction>("mnuMain_1")->trigger();

    test::FileDialogs::SetNextFileName(""); // cancelled: nothing changes
    Find<QPushButton>("cmdLoadXMLFile")->click();
    EXPECT_EQ(window.XMLFileName(), "");
    EXPECT_TRUE(test::FileDialogs::LastOptions().filter.contains("*.xml"));

    test::FileDialogs::SetNextFileName(QString::fromStdString(path));
    Find<QPushButton>("cmdLoadXMLFile")->click();
    EXPECT_EQ(window.XMLFileName().toStdString(), path);
    EXPECT_EQ(Find<QLineEdit>("txtXMLFileName")->text().toStdString(), path);
    // The cursor stands at the end, which keeps the file's name in view when the path is long.
    // cursorPosition counts UTF-16 units and size() counts bytes; they agree for an ASCII path.
    EXPECT_EQ(Find<QLineEdit>("txtXMLFileName")->cursorPosition(), int(path.size()));
    EXPECT_SOON_EQ(QApplication::focusWidget(), Find("cboGenerationMethod"));
    ASSERT_TRUE(Close());

    // After a restart the file is current again, and the dialog opens where it was found.
    frmMain& restarted = Open();
    EXPECT_EQ(restarted.XMLFileName().toStdString(), path);
    EXPECT_EQ(Find<QLineEdit>("txtXMLFileName")->text().toStdString(), path);
    // The dialog is cancelled again: only the folder it was asked to open in matters here, and the
    // current file stays the same.
    test::FileDialogs::SetNextFileName("");
    Find<QPushButton>("cmdLoadXMLFile")->click();
    EXPECT_EQ(test::FileDialogs::LastOptions().initialFolder.toStdString(), dataDir_.Path());
    ASSERT_TRUE(Close());

    // One that has gone by then is not.
    std::filesystem::remove(path);
    // The file was still current at the close above, so an empty name here comes from the file
    // being gone, not from a lost setting.
    EXPECT_EQ(Open().XMLFileName(), "");
}

TEST_F(MainWindowTest, UseXmlRefusesMisuseAndKeepsTheCurrentFile) {
    frmMain& window = Open();
    // Empty text with a file name is a proper call and makes that file current. The test never
    // creates the file; only its name matters.
    window.UseXML({}, "/tmp/first.xml");
    for (const auto& [text, file] :
         {std::pair<QByteArray, QString>{"", ""}, {"<tumblr/>", "/tmp/second.xml"}}) {
        // Cleared on each turn, so that the count of 1 below belongs to this call alone. The two
        // misuses are giving neither text nor file, and giving both.
        test::MessageBoxes::ClearShownMessages();
        test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
        window.UseXML(text, file);
        ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
        EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].text, "Something nasty happens!");
        EXPECT_EQ(window.XMLFileName(), "/tmp/first.xml");
    }
}

TEST_F(MainWindowTest, HistoryButtonOffersRecordedEntriesAndLeavesAnEmptyOneAlone) {
    // Written before Open, so that the window finds it when it loads its histories. The host name
    // gets no such file, so its history is empty.
    WriteFile(dataDir_.File("Tag Name History.DAT"), "sunsets\r\nkittens\r\n");
    Open();
    auto* host = Find<QLineEdit>("txtHostName");
    host->setText("typed.example.com");
    Find<QPushButton>("cmdHostNameHistory")->click();
    EXPECT_SOON(QApplication::activePopupWidget() != nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    EXPECT_SOON(QApplication::activePopupWidget() == nullptr);
    EXPECT_EQ(host->text(), "typed.example.com");

    Find<QPushButton>("cmdTagNameHistory")->click();
    EXPECT_SOON(QApplication::activePopupWidget() != nullptr);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(popup, nullptr);
    ASSERT_GE(popup->actions().size(), 2);
    // The menu keeps the order of the file: action 0 is "sunsets" and action 1 is "kittens", which
    // must then land in the box.
    popup->actions()[1]->trigger();
    EXPECT_SOON_EQ(Find<QLineEdit>("txtTagName")->text(), QString("kittens"));
}

// A FIFO where a history belongs would keep the window from ever opening if it were waited on.
TEST_F(MainWindowTest, AHistoryThatIsAFifoGivesOneNoteAndTheWindowOpens) {
    const std::string fifo = dataDir_.File("Tag Name History.DAT");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Two answers are set, one for the note at the start and one for the note at the close.
    test::MessageBoxes::SetNextAnswers({MessageAnswer::Ok, MessageAnswer::Ok});
    frmMain& window = Open();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].text,
              "Can't read input history.\r\n\r\n" + fifo +
                  " is a FIFO, not a file: the history starts empty and is not written there.");

    Find<QLineEdit>("txtTagName")->setText("cats");
    ASSERT_TRUE(Close());
    // The close must not replace the FIFO with an ordinary file.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // The close says that what was typed this run is not kept.
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 2);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[1].text,
              "Can't save input history.\r\n\r\n" + fifo +
                  " is a FIFO, not a file, so the history is not written there.");
}

TEST_F(MainWindowTest, SettingsThatCantBeSavedAreReportedWithTheReason) {
    const std::string file = settingsDir_.Path() + "/Fernhollow/Quiverleaf.ini";
    std::filesystem::create_directories(settingsDir_.Path() + "/Fernhollow");
    // The section header lacks its closing bracket, which makes the file count as damaged.
    WriteFile(file, "[General\nPost%20Format=3\n");
    test::MessageBoxes::SetNextAnswers({MessageAnswer::Ok, MessageAnswer::Ok});
    Open();
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1); // the damage, as the window starts
    // The close still succeeds: settings that can't be saved are reported but don't keep the
    // window open.
    ASSERT_TRUE(Close());
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 2);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[1].text,
              "Can't save settings.\r\n\r\nCan't write the settings file " + file +
                  ": it is damaged, so it is kept as it is. Mend or remove it to store settings again.");
}

TEST_F(MainWindowTest, SettingsButtonOpensAFreshModalDialogEachTime) {
    frmMain& window = Open();
    Find<QPushButton>("cmdSettings")->click();
    // click() has already returned while the dialog is still open, so the button shows it without
    // waiting for its result. The dialog is found as a named child of the window.
    QDialog* dialog = window.findChild<QDialog*>("frmSettings");
    ASSERT_NE(dialog, nullptr);
    EXPECT_SOON(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    dialog->reject();
    // Once dismissed, the dialog object itself goes away, so the next click has to build a new
    // one.
    EXPECT_SOON(window.findChild<QDialog*>("frmSettings") == nullptr);
}

TEST_F(MainWindowTest, HelpKeysOpenTheGuideAndTheAboutBox) {
    Open();
    std::vector<QUrl> opened;
    // Records the address instead of starting a viewer; returning true reports that the guide was
    // opened.
    SetDocumentOpener([&opened](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    // The opener holds a reference to the local vector, so it is removed before the first ASSERT,
    // which could leave the test early.
    SetDocumentOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("quiverleaf-guide.html"));

    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ShiftModifier);
    // One message in all: the about box. F1 therefore showed none when the guide could be opened.
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].title, "Ombrelle - Quiverleaf");
}

// Without a program to show it, F1 says so in a box that tells where the guide lies.
TEST_F(MainWindowTest, HelpKeyWithoutAViewerSaysWhereTheGuideIs) {
    Open();
    // Returning false reports that no program could show the guide.
    SetDocumentOpener([](const QUrl&) { return false; });
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    SetDocumentOpener(nullptr);
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    const Message shown = test::MessageBoxes::ShownMessages()[0];
    EXPECT_EQ(shown.style, MessageStyle::CriticalOk);
    EXPECT_EQ(shown.title, "Ombrelle - Quiverleaf");
    const QString guide = ReadMeFilePath();
    // An empty path has to be ruled out first, because every text contains the empty string and
    // the last check would then prove nothing.
    ASSERT_FALSE(guide.isEmpty());
    EXPECT_EQ(shown.text, GuideNotOpenedText(guide.toStdString()));
    EXPECT_TRUE(QString::fromStdString(shown.text).contains(guide)) << shown.text;
}

} // namespace
} // namespace ql::test
