// The user guide: found beside the program or in the installed documentation folder, handed
// to the desktop's viewer, and a clear message when either is missing.

#include "ui/widgets/read_me.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ql {
namespace {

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
            return viewerAvailable;
        });
    }
    void TearDown() override {
        SetProgramFolderForReadMe({});
        SetDocumentOpener(nullptr);
    }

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
    EXPECT_EQ(ReadMeFilePath(), prefix.filePath("bin/quiverleaf-guide.html"));
}

TEST_F(ReadMeTest, TheWindowsProgramInLibFindsTheInstalledGuide) {
    ASSERT_TRUE(QDir(prefix.path()).mkpath("lib/quiverleaf"));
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
    EXPECT_TRUE(text.contains("\r\n" + prefix.filePath("bin/quiverleaf-guide.html") + "\r\n"))
        << status.ErrorText();
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
} // namespace ql
