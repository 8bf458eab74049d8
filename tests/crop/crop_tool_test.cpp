/*
 * Drives the crop command through the real main window and checks its message boxes, the files it
 * writes and the folder it remembers. The fixture writes one small backup into a temporary
 * directory, seeds the remembered folder and opens the window. RunCrop then queues file names for
 * the dialogs, triggers the menu action and waits for the run to end. After that the tests read
 * back what the dialog hooks recorded. Box answers must be queued before RunCrop, because the
 * boxes come up while it is waiting.
 */
#include "tests/support/unexpected_box_closer.h"
#include "tests/ui/main_window_fixture.h"
#include "tests/widgets/dialog_answerer.h"

#include "crop/crop_run.h"
#include "services/app_info.h"
#include "services/settings_store/settings_store.h"

#include <QAction>
#include <QFileDialog>

#include <filesystem>

namespace ql::test {
namespace {

// One post for each outcome: post 1 is a photo with a GUID tag and is kept, post 2 is not a photo,
// and post 3 is a photo whose tag is no GUID. The counts in the expected summary follow from this:
// 3 before, 1 and 1 deleted, 1 after.
constexpr const char* kBackup =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr><posts>"
    "<post id=\"1\" type=\"photo\"><tag>0F8FAD5B-D9CB-469F-A165-70867728950E</tag></post>"
    "<post id=\"2\" type=\"text\"/>"
    "<post id=\"3\" type=\"photo\"><tag>cats</tag></post>"
    "</posts></tumblr>";

// Tools > Crop saved XML file... in the window, its dialogs answered through the hooks.
class CropToolTest : public MainWindowTest {
  protected:
    // The backup and the remembered folder are put in place before the window opens. "/remembered"
    // differs from the work directory, so a test can tell whether a run replaced it.
    void SetUp() override {
        MainWindowTest::SetUp();
        WriteFile(work_.File("blog.xml"), kBackup);
        StoreText(kOfnPathsSection, settings_keys::kLastOpenXmlDirectory.key, "/remembered");
        Open();
    }

    // Runs the command with the dialogs answered by files in turn, until the window wears its
    // usual pointer again (the run has ended).
    void RunCrop(const QStringList& files) {
        // Names are handed out in the order the dialogs open, and an empty QString stands for a
        // cancelled dialog. They must be queued before the trigger.
        test::FileDialogs::SetNextFileNames(files);
        Find<QAction>("mnuTools_0")->trigger();
        // The wait pointer has to be seen first. Without this step the next check could pass
        // before the run had even begun.
        ASSERT_SOON(window_->cursor().shape() == Qt::WaitCursor);
        ASSERT_SOON(window_->cursor().shape() != Qt::WaitCursor);
        EXPECT_FALSE(window_->IsOnline());
    }

    std::string RememberedFolder() {
        return SettingsStore().GetText(kOfnPathsSection, settings_keys::kLastOpenXmlDirectory.key, "");
    }
    QString Work(const char* name) const { return QString::fromStdString(work_.File(name)); }

    UnexpectedBoxCloser boxCloser_;
    TempDir work_;
};

TEST_F(CropToolTest, CropsTheChosenBackupAndShowsTheSummary) {
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    RunCrop({Work("blog.xml"), Work("blog [Cropped].xml")});

    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    const Message summary = test::MessageBoxes::ShownMessages()[0];
    EXPECT_EQ(summary.style, MessageStyle::Information);
    EXPECT_EQ(summary.title, kProgramTitle);
    // rfind with position 0 matches at the start alone, so the result 0 means the text begins with
    // this block; whatever follows it is not compared.
    EXPECT_EQ(
        summary.text.rfind("Summary\r\n\r\nWere before:       3\r\nDeleted non-photo: 1\r\n"
                           "Deleted non-GUID:  1\r\nFound GUID tags:   1\r\nBecome after:      1\r\n\r\n",
                           0),
        0u)
        << summary.text;
    const std::string cropped = ReadFile(work_.File("blog [Cropped].xml"));
    EXPECT_NE(cropped.find("<post id=\"1\""), std::string::npos) << cropped;
    EXPECT_EQ(cropped.find("<post id=\"3\""), std::string::npos) << cropped;

    const QList<FileDialogOptions> asked = test::FileDialogs::AskedOptions();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].initialFolder, "/remembered");
    // The second dialog starts in the folder of the file just chosen, no longer in the remembered
    // one.
    EXPECT_EQ(asked[1].initialFolder, QString::fromStdString(work_.Path()));
    EXPECT_EQ(asked[1].initialFileName, Work("blog [Cropped].xml"));
    EXPECT_EQ(asked[1].defaultSuffix, "XML");
    EXPECT_EQ(RememberedFolder(), work_.Path());
}

TEST_F(CropToolTest, CancellingTheSaveDialogWritesNothingAndRemembersTheInputsFolder) {
    RunCrop({Work("blog.xml"), QString()});
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
    EXPECT_EQ(test::FileDialogs::AskedOptions().size(), 2);
    // The directory holds blog.xml alone, so a count of 1 shows that no output was created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work_.Path()), {}), 1);
    EXPECT_EQ(RememberedFolder(), work_.Path());

    // The first run has replaced the remembered folder, so it is seeded again to show that
    // cancelling the open dialog leaves it alone.
    StoreText(kOfnPathsSection, settings_keys::kLastOpenXmlDirectory.key, "/remembered");
    RunCrop({QString()});
    EXPECT_EQ(test::FileDialogs::AskedOptions().size(), 1);
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
    EXPECT_EQ(RememberedFolder(), "/remembered");
}

TEST_F(CropToolTest, TheInputIsRefusedAsOutputAndTheDialogComesBack) {
    test::MessageBoxes::SetNextAnswers({MessageAnswer::Ok, MessageAnswer::Ok});
    RunCrop({Work("blog.xml"), Work("blog.xml"), Work("other.xml")});

    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 2);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].text,
              std::string(kCropOverInputText) + "\r\n\r\nChoose another name for it.");
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].style, MessageStyle::CriticalOk);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[1].style, MessageStyle::Information);
    EXPECT_EQ(test::FileDialogs::AskedOptions().size(), 3);
    EXPECT_EQ(ReadFile(work_.File("blog.xml")), kBackup);
    EXPECT_TRUE(std::filesystem::exists(work_.File("other.xml")));
}

// In the real save dialog the input is refused as soon as it is chosen: the dialog does not
// first ask whether to replace it.
TEST_F(CropToolTest, TheInputChosenInTheSaveDialogIsRefusedWithoutTheQuestionToReplaceIt) {
    test::MessageBoxes::SetNextAnswers({MessageAnswer::Ok, MessageAnswer::Ok}); // ours: refusal, summary
    DialogAnswerer person([](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files)
            return; // a box of Qt's own: the test fails on the count below
        files->selectFile("blog.xml");
        dialog->accept();
        // Still being visible after accept shows the refusal kept the same dialog open, so the
        // second name can be given to it.
        ASSERT_TRUE(files->isVisible());
        files->selectFile("other.xml");
        dialog->accept();
    });
    RunCrop({Work("blog.xml")}); // the open dialog answered, the save dialog shown

    EXPECT_EQ(person.DialogsShown(), 1) << "the save dialog only, no question to replace the input";
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 2);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].text,
              std::string(kCropOverInputText) + "\r\n\r\nChoose another name for it.");
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[1].style, MessageStyle::Information);
    EXPECT_EQ(ReadFile(work_.File("blog.xml")), kBackup);
    EXPECT_TRUE(std::filesystem::exists(work_.File("other.xml")));
}

TEST_F(CropToolTest, ABackupThatDoesNotParseIsReportedAndNothingIsWritten) {
    WriteFile(work_.File("broken.xml"), "<tumblr><posts>");
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    RunCrop({Work("broken.xml"), Work("out.xml")});

    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].text.rfind("Can't parse XML file.\r\n\r\n", 0), 0u);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].style, MessageStyle::CriticalOk);
    EXPECT_FALSE(std::filesystem::exists(work_.File("out.xml")));
    // The window works as before.
    EXPECT_TRUE(Find<QWidget>("cmdGeneratePost")->isEnabled());
}

} // namespace
} // namespace ql::test
