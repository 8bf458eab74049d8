// File dialogs: the test hooks, and the real dialogs' folder, file, existing-files-only rule,
// overwrite question and default suffix.

#include "tests/support/dialog_hooks.h"
#include "tests/widgets/dialog_answerer.h"

#include "ui/widgets/file_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>

#include <optional>

namespace ql {
namespace {

using test::DialogAnswerer;

// Every test starts with a fresh temporary folder that holds one empty file, backup.xml, so a name
// that exists and names that don't are both at hand.
class FileDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFile existing(folder.filePath("backup.xml"));
        // Opening for writing creates the file. It stays empty, since the tests look at names and
        // not at contents.
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }

    QWidget window;
    QTemporaryDir folder;
    QStringList questions; // the texts of the boxes the dialogs asked
};

TEST_F(FileDialogTest, HookAnswersTheNextDialogOnceAndTheRequestIsRecorded) {
    const FileDialogOptions options{"Choose XML file", "XML files (*.xml *.XML);;All files (*)", "/srv/blog",
                                    "", ""};
    test::FileDialogs::SetNextFileName("/srv/blog/backup.xml");
    EXPECT_EQ(FileDialog::GetOpenFileName(&window, options), "/srv/blog/backup.xml");
    const FileDialogOptions last = test::FileDialogs::LastOptions();
    EXPECT_EQ(last.title, options.title);
    EXPECT_EQ(last.filter, options.filter);
    EXPECT_EQ(last.initialFolder, options.initialFolder);

    // An empty name is an answer too and uses up the hook: the save dialog below returns ""
    // without the test having to answer a window.
    test::FileDialogs::SetNextFileName(""); // a cancel
    EXPECT_EQ(FileDialog::GetSaveFileName(&window, {"Save", "", "", "out.txt", "txt"}), "");
    EXPECT_EQ(test::FileDialogs::LastOptions().initialFileName, "out.txt");

    // The hook is spent: the next dialog is a real one.
    DialogAnswerer person([](QDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(FileDialog::GetOpenFileName(&window, options), "");
    // The "" above could also come from a hook still in force. The count of 1 shows that a real
    // dialog came up and was rejected.
    EXPECT_EQ(person.DialogsShown(), 1);
}

TEST_F(FileDialogTest, OpenDialogStartsInTheFolderAndTakesOnlyExistingFiles) {
    QString startFolder;
    // Called once for each dialog shown, so twice here: for the file dialog and, while that call
    // still waits inside accept(), for the message box about the missing file. The box's call runs
    // in the box's own event loop and must close it, or accept() would not return.
    DialogAnswerer person([&](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            questions << box->text();
            box->accept();
            return;
        }
        auto* files = qobject_cast<QFileDialog*>(dialog);
        startFolder = files->directory().absolutePath();
        files->selectFile("missing.xml");
        dialog->accept(); // refused, with a message
        // A failed ASSERT leaves only this lambda, not the test, so the checks after the dialog
        // still run.
        ASSERT_TRUE(files->isVisible());
        files->selectFile("backup.xml");
        dialog->accept();
    });
    const QString chosen = FileDialog::GetOpenFileName(
        &window, {"Choose XML file", "XML files (*.xml *.XML);;All files (*)", folder.path(), "", ""});
    EXPECT_EQ(chosen, folder.filePath("backup.xml"));
    // Both sides go through absolutePath(), so the folder is compared in one form.
    EXPECT_EQ(startFolder, QDir(folder.path()).absolutePath());
    // One box in all: missing.xml was refused and backup.xml was taken without a question. The
    // ASSERT also guards the questions[0] below.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("missing.xml")) << questions[0].toStdString();
}

TEST_F(FileDialogTest, SaveDialogSuggestsTheFileAsksBeforeReplacingAndAddsTheSuffix) {
    QStringList suggested;
    DialogAnswerer person([&](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            questions << box->text();
            // Answering No lets the file dialog's accept() return with the dialog still open, and
            // the outer call goes on to pick another name.
            box->button(QMessageBox::No)->click();
            return;
        }
        auto* files = qobject_cast<QFileDialog*>(dialog);
        suggested = files->selectedFiles();
        dialog->accept(); // the suggested file exists: asked, and No keeps the dialog open
        ASSERT_TRUE(files->isVisible());
        // Typed without a suffix, it comes back as cropped.xml. No such file exists, so no second
        // question is asked.
        files->selectFile("cropped");
        dialog->accept();
    });
    // The folder is left empty and the suggested name carries the whole path, so the dialog has to
    // take its folder from the name.
    const QString chosen = FileDialog::GetSaveFileName(
        &window, {"Save", "XML files (*.xml)", "", folder.filePath("backup.xml"), "xml"});
    EXPECT_EQ(suggested, QStringList{folder.filePath("backup.xml")});
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("backup.xml")) << questions[0].toStdString();
    EXPECT_EQ(chosen, folder.filePath("cropped.xml"));
}

TEST_F(FileDialogTest, SaveDialogRefusesANameBeforeAskingToReplaceIt) {
    const QString refused = folder.filePath("backup.xml"); // it exists: Qt would ask to replace it
    FileDialogOptions options{"Save", "XML files (*.xml)", folder.path(), "", "xml"};
    // Compares whole paths with the suffix on, so it refuses only if the dialog passes the name as
    // it would be returned: "backup" has to arrive as the folder's backup.xml. No value means the
    // name is accepted.
    options.refuseName = [refused](const QString& fileName) -> std::optional<Message> {
        if (fileName != refused)
            return std::nullopt;
        return Message{"Not that one.", MessageStyle::CriticalOk, {}};
    };
    DialogAnswerer person([&](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            questions << box->text();
            // The refusal has only an OK button, so button(No) is null and the box is accepted. If
            // the question about replacing came after all, No would answer it: the test then fails
            // on the recorded text instead of waiting for an answer.
            if (QAbstractButton* no = box->button(QMessageBox::No))
                no->click();
            else
                box->accept();
            return;
        }
        auto* files = qobject_cast<QFileDialog*>(dialog);
        files->selectFile("backup"); // the suffix makes it backup.xml: refused, the dialog stays
        dialog->accept();
        ASSERT_TRUE(files->isVisible());
        files->selectFile("cropped");
        dialog->accept();
    });
    EXPECT_EQ(FileDialog::GetSaveFileName(&window, options), folder.filePath("cropped.xml"));
    // The texts are joined so that one comparison checks both number and wording: a second box
    // would add " | " and its own text.
    EXPECT_EQ(questions.join(" | ").toStdString(), "Not that one.") << "refused, and never asked about";
}

} // namespace
} // namespace ql
