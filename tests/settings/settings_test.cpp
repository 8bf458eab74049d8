/*
 * Exercises loading and saving the settings, and reading the API v2 address, against a real ini
 * file in a temporary folder. The fixture points QSettings at that folder, so the store opened by
 * the code under test and the one opened by the helper share one file. The cases put a raw value
 * or a whole file in place, run the load, save or address read, and compare the fields, the status
 * text or what is on disk. A fresh settings object and a loaded one differ in places, and several
 * checks rest on that difference.
 */
#include "tests/support/test_support.h"

#include "services/settings_store/settings_store.h"
#include "services/settings_store/v2_address.h"
#include "settings/settings.h"

#include <QSettings>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ql {
namespace {

using namespace test;

// Each test gets its own empty settings folder.
class SettingsTest : public ::testing::Test {
  protected:
    // setPath changes a process-wide default that only QSettings objects made afterwards follow,
    // so it has to run before a test opens its first store.
    void SetUp() override {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir_.Path()));
    }

    // Writes the value as text, whatever type the setting has, so a case can store what a save
    // would not produce. Sync puts it on disk before the next store is opened. A failed ASSERT
    // leaves this helper only; the calling test goes on.
    void Store(const std::string& key, const std::string& value) {
        SettingsStore store;
        Status status;
        ASSERT_TRUE((status = store.SetText("", key, value))) << status.ErrorText();
        ASSERT_TRUE((status = store.Sync())) << status.ErrorText();
    }

    TempDir dir_;
    // Starts with the initial values of the struct, not the load's defaults: SearchWhere is 0 here
    // and becomes 2 once an empty store is loaded.
    GenerationSettings settings_;
};

TEST_F(SettingsTest, FirstRunGivesTheDefaults) {
    Status status;
    ASSERT_TRUE((status = LoadSettings(settings_))) << status.ErrorText();
    const GenerationSettings& s = settings_;
    EXPECT_EQ(s.SearchWhere, 2);
    EXPECT_EQ(s.PostFormat, 0);
    EXPECT_EQ(s.LineBreaks, 0);
    EXPECT_EQ(s.LinkToPostFormat, 0);
    EXPECT_EQ(s.CopyPostAs, 0);
    EXPECT_EQ(s.DefaultMoreLabel, "");
}

// A number out of range is no error: the load succeeds and gives the setting's default, not the
// nearest allowed value. A search place of 3 gives 2 because 2 is the default, and -1 gives 2 as
// well.
TEST_F(SettingsTest, OutOfRangeValuesFallBack) {
    struct Case {
        const char* key;
        const char* stored;
        // A pointer to member lets one loop check a different field in each row.
        int32_t GenerationSettings::*field;
        int32_t expected;
    };
    const Case cases[] = {
        {"Search Where", "3", &GenerationSettings::SearchWhere, 2},
        {"Search Where", "-1", &GenerationSettings::SearchWhere, 2},
        {"Search Where", "0", &GenerationSettings::SearchWhere, 0},
        {"Post Format", "6", &GenerationSettings::PostFormat, 0},
        {"Post Format", "4", &GenerationSettings::PostFormat, 4},
        {"Post Format", "-1", &GenerationSettings::PostFormat, 0},
        {"Post Format", "3", &GenerationSettings::PostFormat, 3},
        {"Line Breaks", "3", &GenerationSettings::LineBreaks, 0},
        {"Line Breaks", "2", &GenerationSettings::LineBreaks, 2},
        {"Link To Post Format", "2", &GenerationSettings::LinkToPostFormat, 0},
        {"Copy Post As", "2", &GenerationSettings::CopyPostAs, 0},
        {"Copy Post As", "1", &GenerationSettings::CopyPostAs, 1},
        {"Picture Size", "2", &GenerationSettings::PictureSize, 0},
        {"Picture Size", "1", &GenerationSettings::PictureSize, 1},
        {"Split Post", "3", &GenerationSettings::SplitPost, 0},
        {"Split Post", "2", &GenerationSettings::SplitPost, 2},
        {"Split Post Limit", "0", &GenerationSettings::SplitLimit, 10000},
        {"Split Post Limit", "2000", &GenerationSettings::SplitLimit, 2000},
    };
    // The file and settings_ carry over from row to row. Post Format 4 leaves 4 in the field, so
    // the following -1 gives 0 only if the load writes the default over it.
    for (const auto& c : cases) {
        Store(c.key, c.stored);
        Status status;
        ASSERT_TRUE((status = LoadSettings(settings_))) << status.ErrorText();
        EXPECT_EQ(settings_.*c.field, c.expected) << c.key << " = " << c.stored;
    }
}

TEST_F(SettingsTest, SavedValuesComeBackAndLabelsKeepTheirBlanks) {
    // An ini value loses its outer blanks and is split at a comma unless it is quoted, so this
    // label has both.
    GenerationSettings s = {1, 3, 2, 1, 1, "  Read more, please  "};
    Status status;
    ASSERT_TRUE((status = SaveSettings(s))) << status.ErrorText();
    // Clears the saved values, so the checks below can pass only on what the load read back.
    s = {};
    ASSERT_TRUE((status = LoadSettings(s))) << status.ErrorText();
    EXPECT_EQ(s.SearchWhere, 1);
    EXPECT_EQ(s.PostFormat, 3);
    EXPECT_EQ(s.LineBreaks, 2);
    EXPECT_EQ(s.LinkToPostFormat, 1);
    EXPECT_EQ(s.CopyPostAs, 1);
    EXPECT_EQ(s.DefaultMoreLabel, "  Read more, please  ");

    QSettings file(QSettings::IniFormat, QSettings::UserScope, "Fernhollow", "Quiverleaf");
    EXPECT_EQ(file.value("Post Format").toInt(), 3) << "the keys are stored as they are named";
    EXPECT_TRUE(file.fileName().startsWith(QString::fromStdString(dir_.Path())));
}

// Settings are read in a fixed order, and text that is no number ends the load with an error,
// unlike a number out of range. Fields read earlier keep their new values and later ones stay
// untouched.
TEST_F(SettingsTest, AValueThatIsNoNumberStopsTheLoadAtItsKey) {
    Store("Search Where", "1");
    Store("Line Breaks", "many");
    Store("Copy Post As", "1");
    Status status;
    EXPECT_FALSE((status = LoadSettings(settings_)));
    EXPECT_NE(status.ErrorText().find("Line Breaks"), std::string::npos) << status.ErrorText();
    EXPECT_EQ(settings_.SearchWhere, 1) << "read before the fault";
    EXPECT_EQ(settings_.CopyPostAs, 0) << "not read after it";
}

TEST_F(SettingsTest, SavingFollowsALinkKeepsTheModeAndLeavesWhatIsNotAFileAlone) {
    const std::string folder = dir_.Path() + "/Fernhollow";
    std::filesystem::create_directories(folder);
    WriteFile(dir_.Path() + "/real.ini", "[General]\nLine%20Breaks=1\n");
    ASSERT_EQ(chmod((dir_.Path() + "/real.ini").c_str(), 0600), 0);
    // The relative target is resolved from the link's own folder, so ../real.ini is the file
    // written above.
    std::filesystem::create_symlink("../real.ini", folder + "/Quiverleaf.ini");
    GenerationSettings s = {1, 3, 2, 1, 1, "more"};
    Status status;
    ASSERT_TRUE((status = SaveSettings(s))) << status.ErrorText();
    // A save that renamed a new file over this path would replace the link and leave real.ini with
    // its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/Quiverleaf.ini"));
    EXPECT_NE(ReadFile(dir_.Path() + "/real.ini").find("Post%20Format=3"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(stat((dir_.Path() + "/real.ini").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permission bits to compare.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // A FIFO where the file belongs is neither waited on nor written.
    std::filesystem::remove(folder + "/Quiverleaf.ini");
    // Opening a FIFO for reading normally blocks until a writer comes, so a load that did not look
    // at the type first would hang here.
    ASSERT_EQ(mkfifo((folder + "/Quiverleaf.ini").c_str(), 0600), 0);
    settings_ = {};
    EXPECT_FALSE((status = LoadSettings(settings_)));
    EXPECT_EQ(status.ErrorText(),
              "Can't read the settings file " + folder +
                  "/Quiverleaf.ini: it is not a file. Every setting keeps its initial value.");
    EXPECT_EQ(settings_.SearchWhere, 0) << "the initial value, not the default";
    EXPECT_FALSE((status = SaveSettings(s)));
    EXPECT_TRUE(std::filesystem::is_fifo(folder + "/Quiverleaf.ini"));
}

// Some editors start a UTF-8 file with a byte-order mark; the file is no less readable for it.
// A file that is damaged is kept as it is, and saving says why nothing was stored.
TEST_F(SettingsTest, AByteOrderMarkIsReadPastAndADamagedFileIsKeptWithItsReason) {
    const std::string file = dir_.Path() + "/Fernhollow/Quiverleaf.ini";
    std::filesystem::create_directories(dir_.Path() + "/Fernhollow");
    WriteFile(file,
              "\xEF\xBB\xBF[General]\nSearch%20Where=1\nPost%20Format=3\nDefault%20MORE%20Label=more\n");
    Status status;
    ASSERT_TRUE((status = LoadSettings(settings_))) << status.ErrorText();
    EXPECT_EQ(settings_.SearchWhere, 1);
    EXPECT_EQ(settings_.PostFormat, 3);
    EXPECT_EQ(settings_.DefaultMoreLabel, "more");
    settings_.LineBreaks = 2;
    ASSERT_TRUE((status = SaveSettings(settings_))) << status.ErrorText();
    // A new object, so PostFormat 3 must come from the file: saving keeps what was read from
    // behind the mark.
    GenerationSettings reloaded;
    ASSERT_TRUE((status = LoadSettings(reloaded))) << status.ErrorText();
    EXPECT_EQ(reloaded.PostFormat, 3);
    EXPECT_EQ(reloaded.LineBreaks, 2);

    // The section header lacks its closing bracket, which makes the file malformed.
    const std::string damaged = "[General\nPost%20Format=3\n";
    WriteFile(file, damaged);
    EXPECT_FALSE((status = LoadSettings(settings_)));
    EXPECT_FALSE((status = SaveSettings(settings_)));
    EXPECT_EQ(status.ErrorText(), "Can't write the settings file " + file +
                                      ": it is damaged, so it is kept as it is. Mend or remove it to store "
                                      "settings again.");
    EXPECT_EQ(ReadFile(file), damaged);
}

// "API v2 Address": a usable stored address is taken in its plain form; anything else gives the
// default, with a note that names the value.
TEST_F(SettingsTest, TheApiV2AddressIsTheStoredOneWhenItIsAHostWithAtMostAPort) {
    EXPECT_EQ(ReadV2Address(SettingsStore()).address, "https://api.tumblr.com") << "nothing stored";
    EXPECT_EQ(ReadV2Address(SettingsStore()).note, "");

    // Blanks around the address and a final slash go, the scheme becomes lower case and the port
    // loses leading zeros, while the host keeps its case. An empty value counts as nothing stored,
    // so it gives the default without a note.
    const std::vector<std::pair<std::string, std::string>> usable = {
        {"https://api.tumblr.com", "https://api.tumblr.com"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"  HTTPS://Mirror.Example:0443 ", "https://Mirror.Example:443"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"http://[::1]", "http://[::1]"},
        {"http://local_host", "http://local_host"},
        {"", "https://api.tumblr.com"},
    };
    for (const auto& [stored, address] : usable) {
        SCOPED_TRACE(stored);
        Store("API v2 Address", stored);
        const V2Address read = ReadV2Address(SettingsStore());
        EXPECT_EQ(read.address, address);
        EXPECT_EQ(read.note, "");
    }

    // Ports 0 and 65536 lie just outside 1 to 65535. An IPv6 host needs its brackets, and a path,
    // query, fragment or user name rules the address out.
    for (const char* stored :
         {"ftp://api.tumblr.com", "api.tumblr.com", "https://", "https://host/v2", "https://host/?a=1",
          "https://host#top", "https://user@host", "https://host:0", "https://host:65536",
          "https://host:", "https://host:80x", "https://two words", "https://[zz]:80", "https://::1",
          "https://.host", "https://a..b", "https://-host"}) {
        SCOPED_TRACE(stored);
        Store("API v2 Address", stored);
        const V2Address read = ReadV2Address(SettingsStore());
        EXPECT_EQ(read.address, "https://api.tumblr.com");
        EXPECT_EQ(read.note, std::string("The settings file's \"API v2 Address\", \"") + stored +
                                 "\", is not an http or https address of a host with at most a port. API v2 "
                                 "calls go to https://api.tumblr.com.");
    }
}

} // namespace
} // namespace ql
