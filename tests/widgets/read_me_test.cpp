// The user guide: found beside the program or in the installed documentation folder, handed
// to the desktop's viewer, and a clear message when either is missing.

#include "ui/widgets/read_me.h"

#include "tests/http/scoped_env.h"
#include "tests/support/qt_wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace ql {
namespace {

// The program folder and the document opener are replaced for each test, so no viewer starts: the
// opener only records the address it is given. The folders are made without a guide in them, and
// each test puts one where it needs it.
class ReadMeTest : public ::testing::Test {
  protected:
    // A program installed as prefix/bin, with prefix/share/doc/quiverleaf beside it.
    void SetUp() override {
        ASSERT_TRUE(prefix.isValid());
        ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
        ASSERT_TRUE(QDir(prefix.path()).mkpath("share/doc/quiverleaf"));
        SetProgramFolderForReadMe(prefix.filePath("bin"));
        SetDocumentOpener([this](const QUrl& url) {
            opened << url;
            // Read at each call and not at set-up, so a test can take the viewer away later by
            // clearing the flag.
            return viewerAvailable;
        });
    }
    // Both settings are made through free functions and outlast the fixture. The opener holds
    // this, so leaving it in place would let a later call reach a destroyed test object.
    void TearDown() override {
        SetProgramFolderForReadMe({});
        SetDocumentOpener(nullptr);
    }

    // The path is relative to prefix, and its folder must exist already. An empty file is enough,
    // because only where it lies matters.
    void CreateGuide(const QString& relativePath) {
        QFile guide(prefix.filePath(relativePath));
        ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    }

    QTemporaryDir prefix;
    QList<QUrl> opened;
    bool viewerAvailable = true;
};

TEST_F(ReadMeTest, NoGuideAnywhereIsReportedAndNothingIsOpened) {
    EXPECT_EQ(ReadMeFilePath(), "");
    Status status;
    // The status is assigned inside the check so that its text can be looked at afterwards.
    EXPECT_FALSE((status = OpenReadMeFile()));
    EXPECT_TRUE(QString::fromStdString(status.ErrorText()).contains("quiverleaf-guide.html"))
        << status.ErrorText();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ReadMeTest, InstalledGuideIsOpenedAndOneBesideTheProgramComesFirst) {
    CreateGuide("share/doc/quiverleaf/quiverleaf-guide.html");
    Status status;
    ASSERT_TRUE((status = OpenReadMeFile())) << status.ErrorText();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(prefix.filePath("share/doc/quiverleaf/quiverleaf-guide.html")))
        << "a clean path, without bin/..";

    CreateGuide("bin/quiverleaf-guide.html");
    // The installed guide is still there, so this shows which place comes first. It also shows
    // that the place is looked up anew, as the earlier call found the other file.
    EXPECT_EQ(ReadMeFilePath(), prefix.filePath("bin/quiverleaf-guide.html"));
}

TEST_F(ReadMeTest, TheWindowsProgramInLibFindsTheInstalledGuide) {
    ASSERT_TRUE(QDir(prefix.path()).mkpath("lib/quiverleaf"));
    // From here the prefix is two folders up, while from bin it is one, so the search has to reach
    // share/doc from both depths.
    SetProgramFolderForReadMe(prefix.filePath("lib/quiverleaf"));
    CreateGuide("share/doc/quiverleaf/quiverleaf-guide.html");
    EXPECT_EQ(ReadMeFilePath(), prefix.filePath("share/doc/quiverleaf/quiverleaf-guide.html"));
}

TEST_F(ReadMeTest, NoViewerIsReportedWithWhereTheGuideLies) {
    CreateGuide("bin/quiverleaf-guide.html");
    viewerAvailable = false;
    Status status;
    EXPECT_FALSE((status = OpenReadMeFile()));
    const QString text = QString::fromStdString(status.ErrorText());
    EXPECT_TRUE(text.startsWith("Can't open the user guide.\r\n\r\n")) << status.ErrorText();
    // The path stands on a line of its own, with a line break on both sides.
    EXPECT_TRUE(text.contains("\r\n" + prefix.filePath("bin/quiverleaf-guide.html") + "\r\n"))
        << status.ErrorText();
    // The opener was asked exactly once: a refusal is reported and not tried again.
    EXPECT_EQ(opened.size(), 1);
}

// The desktop's opener, xdg-open, finds no browser (as on a machine without one): it says so
// only when it ends, and the caller hears of it then, with where the guide lies.
TEST_F(ReadMeTest, AnOpenerThatFindsNoViewerIsReportedWhenItEnds) {
    CreateGuide("bin/quiverleaf-guide.html");
    SetDocumentOpener(nullptr); // the real way: xdg-open from PATH
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QString argumentsFile = tools.filePath("arguments");
    QFile script(tools.filePath("xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + argumentsFile + "'\nexit 3\n").toUtf8());
    // Closed before it is run: this writes out the buffered text, and Linux may refuse to execute
    // a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The path holds nothing but the script's folder, so the machine's own xdg-open can't be
    // found. The script still runs, since it names /bin/sh in full.
    const test::ScopedEnv path("PATH", tools.path().toStdString());

    std::optional<Status> later;
    const Status status = OpenReadMeFile([&later](const Status& failed) { later = failed; });
    // Success here means only that the opener was started. Its failure comes later, through the
    // callback.
    ASSERT_TRUE(status) << status.ErrorText();
    EXPECT_SOON(later.has_value());
    // Stops the test if the callback never came, since the lines below read the value.
    ASSERT_TRUE(later.has_value());
    EXPECT_TRUE(
        QString::fromStdString(later->ErrorText()).contains(prefix.filePath("bin/quiverleaf-guide.html")))
        << later->ErrorText();
    QFile arguments(argumentsFile);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // trimmed() drops the line break that printf added.
    EXPECT_EQ(arguments.readAll().trimmed(), QUrl::fromLocalFile(prefix.filePath("bin/quiverleaf-guide.html"))
                                                 .toString(QUrl::FullyEncoded)
                                                 .toUtf8())
        << "the guide's address is its one argument";
}

} // namespace
} // namespace ql
