// The settings dialog as the main window opens it: window-modal over its owner, deleted on
// close, driven with keys and clicks.

#include "services/histories/history_list.h"
#include "services/settings_store/settings_store.h"
#include "settings/settings.h"
#include "tests/support/dialog_test.h"
#include "tests/support/qt_wait.h"
#include "ui/frm_settings.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/pick_entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

// Failures show texts as texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace ql {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace test;

// The tests read and seed the history under this name in the data folder, so it must be the name
// the dialog uses.
constexpr const char* kHistoryFileName = "Default MORE Label History.DAT";

using SettingsFields = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, std::string, int32_t,
                                  std::string, int32_t, int32_t>;

// Puts the settings in a tuple so that one EXPECT_EQ compares them all and prints both sides on a
// failure. The expected tuples below follow this order, and a field left out here is not compared
// by any of them.
SettingsFields Fields(const GenerationSettings& s) {
    return {s.SearchWhere,      s.PostFormat,  s.LineBreaks,       s.LinkToPostFormat, s.CopyPostAs,
            s.DefaultMoreLabel, s.PictureSize, s.PostTemplateFile, s.SplitPost,        s.SplitLimit};
}

// Lets events run until condition holds; fails the test when five seconds pass without it (the
// checks after it say what is wrong).
template <typename Condition> void WaitUntil(Condition condition) {
    if (!QTest::qWaitFor(condition))
        ADD_FAILURE() << "the awaited condition did not come true within five seconds";
}

// The first two ways accept the dialog; the other three reject it.
enum class CloseWay { OkButton, Enter, CancelButton, Esc, CloseBox };

const char* Describe(CloseWay way) {
    switch (way) {
    case CloseWay::OkButton:
        return "Ok button";
    case CloseWay::Enter:
        return "Enter";
    case CloseWay::CancelButton:
        return "Cancel button";
    case CloseWay::Esc:
        return "Esc";
    case CloseWay::CloseBox:
        return "close box";
    }
    // Reached only for a value that is none of the enumerators. With no default case above, a
    // compiler can warn when a new way has no text.
    return "";
}

// Every test has its own settings file and data folder, and an owner window standing in for
// the main window.
class SettingsDialogTest : public DialogTest<frmSettings> {
  protected:
    // The settings path is set before any dialog or store exists, because QSettings objects
    // already made would not follow it. Recorded messages are shared between tests, so they are
    // cleared for the tests that expect none or exactly one.
    void SetUp() override {
        ASSERT_TRUE(configDir_.isValid() && dataDir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configDir_.path());
        test::MessageBoxes::ClearShownMessages();
        ShowOwner();
    }

    // Opens the dialog as the main window does.
    [[nodiscard]] bool Open() { return OpenDialog(new frmSettings(settings_, DataFolder(), &owner_)); }

    QComboBox* List(const char* name) { return Control<QComboBox>(name); }
    QSpinBox* Spin(const char* name) { return Control<QSpinBox>(name); }
    QLineEdit* TemplateBox() { return Control<QLineEdit>("txtPostTemplate"); }
    QLineEdit* LabelBox() { return Control<QLineEdit>("txtDefaultMoreLabel"); }

    // Focus changes can depend on window activation, which arrives as an event. Waiting here
    // matters because Press sends its key to whichever control has the focus at that moment.
    void Focus(QWidget* control) {
        control->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }))
            << qPrintable(control->objectName());
    }
    // Gives an empty name while nothing has the focus, so a wait can poll it during a focus
    // change.
    static QString FocusName() {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    // A key as a person types it: to whichever control has the focus.
    static void Press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // Enter and Esc go to the focused control and count on the dialog acting on keys that control
    // leaves alone, so a test that uses them also covers that route. The close box is played by
    // close(), with no button involved.
    void Close(CloseWay way) {
        switch (way) {
        case CloseWay::OkButton:
            QTest::mouseClick(Control<QPushButton>("cmdOk"), Qt::LeftButton);
            break;
        case CloseWay::Enter:
            Press(Qt::Key_Return);
            break;
        case CloseWay::CancelButton:
            QTest::mouseClick(Control<QPushButton>("cmdCancel"), Qt::LeftButton);
            break;
        case CloseWay::Esc:
            Press(Qt::Key_Escape);
            break;
        case CloseWay::CloseBox:
            dialog_->close();
            break;
        }
    }

    // Waits for the deletion first, since the dialog goes away through the event loop. The
    // finished signal must have come exactly once; its first argument is the result code. An
    // ASSERT that fails here ends this helper, not the test.
    void ExpectClosedWith(QDialog::DialogCode result) {
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog_.isNull(); })) << "still open"; // deleted on close
        ASSERT_EQ(finished_->count(), 1);
        EXPECT_EQ(finished_->at(0).at(0).toInt(), result);
    }

    std::string DataFolder() const { return dataDir_.path().toStdString(); }
    QString HistoryPath() const { return dataDir_.filePath(QString::fromLatin1(kHistoryFileName)); }

    // Loads the entries into a list of its own, so it sees what the dialog wrote to disk and
    // nothing the dialog holds in memory.
    std::vector<std::string> HistoryEntries() {
        HistoryList history;
        history.Open(kHistoryFileName, DataFolder());
        Status status;
        EXPECT_TRUE((status = history.LoadEntries())) << status.ErrorText();
        return history.Entries();
    }

    // Loads into a new object, so a value that was only changed in memory does not show up here.
    static GenerationSettings Stored() {
        GenerationSettings stored;
        Status status;
        EXPECT_TRUE((status = LoadSettings(stored))) << status.ErrorText();
        return stored;
    }

    // The stored size of the thumbnail cache; -1 when none is stored.
    static int32_t StoredThumbnailCacheMB() {
        // The -1 passed as the default is what tells "none stored" from a stored 0, which is a
        // valid size. A failed read also gives -1, after failing the test.
        Result<int32_t> stored = SettingsStore().ReadNumber(settings_keys::kThumbnailCacheMB.section,
                                                            settings_keys::kThumbnailCacheMB.key, -1);
        EXPECT_TRUE(stored) << stored.ErrorText();
        return stored ? stored.Value() : -1;
    }

    // A file in the data folder with text in it.
    QString WriteFile(const QString& name, const QByteArray& text = "{{pictures}}") {
        // The file is closed, and its text flushed, when this object goes out of scope, so the
        // caller gets the full path of a finished file.
        QFile file(dataDir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }

    static std::vector<std::string> MessageTexts() {
        std::vector<std::string> texts;
        for (const Message& message : test::MessageBoxes::ShownMessages())
            texts.push_back(message.text);
        return texts;
    }

    QTemporaryDir configDir_;
    QTemporaryDir dataDir_;
    // The dialog writes its choices into this object on OK, so it belongs to the fixture and
    // outlives every dialog a test opens. Values set here before Open are the ones the dialog
    // shows.
    GenerationSettings settings_;
};

TEST_F(SettingsDialogTest, IsAFixedDialogCentredOnItsOwnerWithTheListsAndTabOrderOfTheForm) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(dialog_->objectName(), u"frmSettings"_s);
    EXPECT_EQ(dialog_->windowTitle(), u"Settings"_s);
    // Equal minimum and maximum sizes are what make the window fixed.
    EXPECT_EQ(dialog_->minimumSize(), QSize(409, 429));
    EXPECT_EQ(dialog_->maximumSize(), QSize(409, 429));
    // Within the smallest screen the window is made for (tests/ui/small_screen.json, 640 x 512),
    // with the room a window manager's frame takes.
    EXPECT_LE(dialog_->height() + 48, 512);
    EXPECT_TRUE(dialog_->windowIcon().isNull());
    EXPECT_FALSE(dialog_->windowFlags() & (Qt::WindowContextHelpButtonHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(dialog_->windowModality(), Qt::WindowModal);
    // Centred to the pixel, give or take the halves of odd sizes.
    EXPECT_LE((dialog_->frameGeometry().center() - owner_.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_TRUE(Control<QPushButton>("cmdOk")->isDefault());

    // The position of an item is the value it stands for.
    const std::pair<const char*, QStringList> lists[] = {
        {"cboSearchWhere", {"Caption", "Tags", "Caption and tags"}},
        {"cboPostFormat",
         {"BB code", "HTML markup", "XHTML markup", "Live Journal", "Markdown", "Template of my own"}},
        {"cboLineBreaks", {"<BR>", "<P>", "<DIV>"}},
        {"cboLinkToPostFormat", {"With slug", "No slug"}},
        {"cboCopyPostAsFormat", {"Text only", "Text and HTML"}},
        {"cboPictureSize", {"As the method names them", "The largest the post lists"}},
        {"cboSplitPost", {"No", "By pictures", "By characters"}},
    };
    // The texts are compared in order, because the index of an item is stored as the setting.
    // Moving an item would change the meaning of files already saved.
    for (const auto& [name, items] : lists) {
        QStringList shown;
        for (int i = 0; i < List(name)->count(); ++i)
            shown << List(name)->itemText(i);
        EXPECT_EQ(shown, items) << name;
    }

    // With every control enabled: the template format, and a split.
    List("cboPostFormat")->setCurrentIndex(post_format::Template);
    // Tab skips disabled controls, so without these two choices the template line, its button and
    // the limit would be missing from the round.
    List("cboSplitPost")->setCurrentIndex(split_post::Characters);
    const char* tabOrder[] = {"cboSearchWhere",
                              "cboPostFormat",
                              "txtPostTemplate",
                              "cmdBrowseTemplate",
                              "cboLineBreaks",
                              "cboLinkToPostFormat",
                              "cboCopyPostAsFormat",
                              "txtDefaultMoreLabel",
                              "cmdDefaultMoreLabelHistory",
                              "cboPictureSize",
                              "cboSplitPost",
                              "spnSplitLimit",
                              "cboSplitPreset",
                              "spnThumbnailCache",
                              "cmdOk",
                              "cmdCancel"};
    Focus(Control<QWidget>(tabOrder[0]));
    // Starts on the first control and presses Tab once for each of the 16 names. The remainder
    // closes the circle: step 16 gives index 0, so Tab on Cancel must lead back to the search
    // list.
    for (size_t step = 1; step <= std::size(tabOrder); ++step) {
        Press(Qt::Key_Tab);
        const QString expected = tabOrder[step % std::size(tabOrder)];
        WaitUntil([&] { return FocusName() == expected; });
        EXPECT_EQ(FocusName(), expected) << step;
    }
}

TEST_F(SettingsDialogTest, ShowsTheCurrentSettings) {
    // The five numbers differ from the initial ones, so a list left on its first item would be
    // noticed. The members not named here take their initial values.
    settings_ = {1, 3, 2, 1, 1, "  read on  "};
    ASSERT_TRUE(Open());
    EXPECT_EQ(List("cboSearchWhere")->currentText(), u"Tags"_s);
    EXPECT_EQ(List("cboPostFormat")->currentText(), u"Live Journal"_s);
    EXPECT_EQ(List("cboLineBreaks")->currentText(), u"<DIV>"_s);
    EXPECT_EQ(List("cboLinkToPostFormat")->currentText(), u"No slug"_s);
    EXPECT_EQ(List("cboCopyPostAsFormat")->currentText(), u"Text and HTML"_s);
    EXPECT_EQ(LabelBox()->text(), u"  read on  "_s);
}

TEST_F(SettingsDialogTest, AValueOutsideAListSelectsItsFirstItem) {
    // Values are narrowed to 16 bits first, as the stored ones always were.
    for (const int32_t value : {6, -1, 65536 + 3}) {
        SCOPED_TRACE(value);
        settings_.PostFormat = value;
        ASSERT_TRUE(Open());
        EXPECT_EQ(List("cboPostFormat")->currentIndex(), value == 65536 + 3 ? 3 : 0);
        Close(CloseWay::Esc);
        ExpectClosedWith(QDialog::Rejected);
    }
}

TEST_F(SettingsDialogTest, EnterCopiesTheChosenItemsIntoTheSettingsSavesThemAndCloses) {
    settings_.PostFormat = post_format::LiveJournal;
    ASSERT_TRUE(Open());
    ASSERT_EQ(List("cboPostFormat")->currentText(), u"Live Journal"_s);
    Focus(List("cboPostFormat"));
    // Two steps up from Live Journal, index 3, end at HTML markup, index 1.
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    ASSERT_EQ(List("cboPostFormat")->currentText(), u"HTML markup"_s);
    // The key goes to the focused list, not to a button, so this also shows that the list lets
    // Enter through to the default button.
    Press(Qt::Key_Return);
    ExpectClosedWith(QDialog::Accepted);
    // Only PostFormat differs from the initial values. SearchWhere stays 0 rather than the load's
    // default of 2, because settings_ was never loaded, and OK saves it as it is.
    const SettingsFields expected{0, post_format::HtmlMarkup, 0, 0, 0, "", 0, "", 0, 10000};
    EXPECT_EQ(Fields(settings_), expected);
    EXPECT_EQ(Fields(Stored()), expected);

    // Every list reaches its own setting.
    ASSERT_TRUE(Open());
    List("cboSearchWhere")->setCurrentIndex(search_where::Tags);
    List("cboPostFormat")->setCurrentIndex(post_format::XhtmlMarkup);
    List("cboLineBreaks")->setCurrentIndex(line_breaks::P);
    List("cboLinkToPostFormat")->setCurrentIndex(link_to_post_format::NoSlug);
    List("cboCopyPostAsFormat")->setCurrentIndex(copy_post_as::TextAndHtml);
    LabelBox()->setText("more");
    Close(CloseWay::OkButton);
    ExpectClosedWith(QDialog::Accepted);
    const SettingsFields all{1, 2, 1, 1, 1, "more", 0, "", 0, 10000};
    EXPECT_EQ(Fields(settings_), all);
    EXPECT_EQ(Fields(Stored()), all);
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(SettingsDialogTest, CancelEscAndTheCloseBoxKeepTheSettingsButStillWriteTheHistory) {
    settings_ = {0, 2, 1, 0, 1, "old"};
    // Saved beforehand so that the file and settings_ start out equal and both can be held against
    // the same snapshot after each close.
    Status status;
    ASSERT_TRUE((status = SaveSettings(settings_))) << status.ErrorText();
    const SettingsFields before = Fields(settings_);

    for (const CloseWay way : {CloseWay::CancelButton, CloseWay::Esc, CloseWay::CloseBox}) {
        SCOPED_TRACE(Describe(way));
        // With the old file gone, finding one after the close proves that this close wrote it.
        QFile::remove(HistoryPath());
        ASSERT_TRUE(Open());
        EXPECT_EQ(List("cboPostFormat")->currentIndex(), 2); // what was there before, again
        // From here each control gets a value other than the one it opened with; the search list,
        // for example, goes from 0 to 2. A single setting taken on the way out would then break
        // the comparison with the snapshot.
        List("cboSearchWhere")->setCurrentIndex(2);
        List("cboPostFormat")->setCurrentIndex(3);
        List("cboLineBreaks")->setCurrentIndex(2);
        List("cboLinkToPostFormat")->setCurrentIndex(1);
        List("cboCopyPostAsFormat")->setCurrentIndex(0);
        LabelBox()->setText("typed");
        Control<QLineEdit>("txtPostTemplate")->setText("/typed.tpl");
        List("cboPictureSize")->setCurrentIndex(picture_size::Largest);
        List("cboSplitPost")->setCurrentIndex(split_post::Pictures);
        Spin("spnSplitLimit")->setValue(7);
        Spin("spnThumbnailCache")->setValue(50);
        Close(way);
        ExpectClosedWith(QDialog::Rejected);
        EXPECT_EQ(Fields(settings_), before);
        EXPECT_EQ(Fields(Stored()), before);
        // The cache size is not a field of GenerationSettings, so it needs a check of its own.
        EXPECT_EQ(StoredThumbnailCacheMB(), -1) << "never written";
        EXPECT_TRUE(QFile::exists(HistoryPath()));
        // The history file is written but stays empty: the typed label is recorded only when the
        // dialog is accepted.
        EXPECT_EQ(HistoryEntries(), std::vector<std::string>{});
    }
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(SettingsDialogTest, OkStoresTheLabelAsTypedAndRecordsItInTheHistory) {
    for (const std::string label : {"Read more", "", "  blanks around  "}) {
        SCOPED_TRACE("label \"" + label + "\"");
        // Removed in each round, so the entries checked below can only come from this label.
        QFile::remove(HistoryPath());
        settings_.DefaultMoreLabel = "old";
        ASSERT_TRUE(Open());
        Focus(LabelBox());
        // Delete clears the whole box only while all of it is selected; without the selection it
        // would take one character at most. The selection follows the focus, so it is waited for.
        ASSERT_TRUE(QTest::qWaitFor([this] { return LabelBox()->selectedText() == "old"; }));
        Press(Qt::Key_Delete);
        QTest::keyClicks(LabelBox(), QString::fromStdString(label));
        Close(CloseWay::OkButton);
        ExpectClosedWith(QDialog::Accepted);
        EXPECT_EQ(settings_.DefaultMoreLabel, label);
        EXPECT_EQ(Stored().DefaultMoreLabel, label);
        // An empty label is handed to the history too, which has no use for it.
        EXPECT_TRUE(QFile::exists(HistoryPath()));
        // The empty label leaves a history with no entries, and the other two are kept as typed,
        // blanks included.
        EXPECT_EQ(HistoryEntries(), label.empty() ? std::vector<std::string>{} : std::vector{label});
    }
    EXPECT_TRUE(MessageTexts().empty());
}

// A click would normally set the cursor and leave nothing selected, so the mouse way checks that
// the selection outlasts the click itself.
TEST_F(SettingsDialogTest, FocusArrivingInTheLabelBoxSelectsAllOfIt) {
    settings_.DefaultMoreLabel = "Read on";
    ASSERT_TRUE(Open());
    QLineEdit* box = LabelBox();
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Tab", [] { Press(Qt::Key_Tab); }},
        {"Shift+Tab", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier); }},
        {"click",
         [box] { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2)); }},
        {"program", [box] { box->setFocus(Qt::OtherFocusReason); }},
    };
    for (const auto& [name, arrive] : ways) {
        SCOPED_TRACE(name);
        // Tab must start from the control before the box and Shift+Tab from the one after it. The
        // name is compared as a std::string because comparing two char pointers would compare
        // addresses.
        Focus(Control<QWidget>(name == std::string("Shift+Tab") ? "cmdDefaultMoreLabelHistory"
                                                                : "cboCopyPostAsFormat"));
        // Drops any selection left from an earlier arrival, so the one checked below is made by
        // this arrival.
        box->deselect();
        arrive();
        WaitUntil([box] { return box->hasFocus() && box->selectedText() == "Read on"; });
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(box->selectedText(), u"Read on"_s);
    }
}

TEST_F(SettingsDialogTest, TheHistoryButtonPutsThePickedLabelInTheBox) {
    // Filled and saved before the dialog opens, so the entries reach the dialog through the file.
    HistoryList recorded;
    recorded.Open(kHistoryFileName, DataFolder());
    recorded.AddEntry("older label");
    recorded.AddEntry("newest label");
    Status status;
    ASSERT_TRUE((status = recorded.SaveEntries())) << status.ErrorText();
    settings_.DefaultMoreLabel = "typed";
    ASSERT_TRUE(Open());

    // The menu must open without holding up this click, since the test goes on from here to pick
    // an entry in it.
    QTest::mouseClick(Control<QPushButton>("cmdDefaultMoreLabelHistory"), Qt::LeftButton);
    QMenu* popup = nullptr;
    // Assigns popup while it waits: a null result means that no menu is open yet and the wait
    // continues.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    EXPECT_EQ(popup->objectName(), kHistoryPopupName);
    QAction* older = nullptr;
    // Searches for the label inside the text, so an entry may show more than the label itself.
    for (QAction* action : popup->actions())
        if (action->text().contains("older label"))
            older = action;
    ASSERT_NE(older, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(older).center());
    WaitUntil([this] { return LabelBox()->text() == "older label"; });
    EXPECT_EQ(LabelBox()->text(), u"older label"_s);
    EXPECT_EQ(settings_.DefaultMoreLabel, "typed"); // nothing is taken before OK
}

TEST_F(SettingsDialogTest, TheNewChoicesShowTheSettingsAndOkStoresWhatTheyWereChangedTo) {
    // A real file is needed, because OK refuses the template format when its file cannot be read.
    const QString stored = WriteFile("stored.tpl");
    settings_.PostFormat = post_format::Template;
    settings_.PostTemplateFile = stored.toStdString();
    settings_.PictureSize = picture_size::Largest;
    settings_.SplitPost = split_post::Characters;
    settings_.SplitLimit = 60000;
    Status status;
    ASSERT_TRUE((status = SaveSettings(settings_))) << status.ErrorText();
    {
        // The cache size is stored apart from the other settings, so it is written with a store of
        // its own. The block ends that store before the dialog opens.
        SettingsStore store;
        ASSERT_TRUE((status = store.SetNumber(settings_keys::kThumbnailCacheMB, 500))) << status.ErrorText();
        ASSERT_TRUE((status = store.Sync())) << status.ErrorText();
    }

    ASSERT_TRUE(Open());
    EXPECT_EQ(List("cboPostFormat")->currentText(), u"Template of my own"_s);
    EXPECT_EQ(TemplateBox()->text(), stored);
    EXPECT_EQ(List("cboPictureSize")->currentIndex(), picture_size::Largest);
    EXPECT_EQ(List("cboSplitPost")->currentIndex(), split_post::Characters);
    EXPECT_EQ(Spin("spnSplitLimit")->value(), 60000);
    EXPECT_EQ(Spin("spnSplitLimit")->suffix(), u" characters a part"_s);
    EXPECT_EQ(Spin("spnThumbnailCache")->value(), 500);

    // Typed as a person types: the limit is taken without Enter or a change of focus.
    const QString other = WriteFile("other.tpl");
    TemplateBox()->setText(other);
    List("cboPictureSize")->setCurrentIndex(picture_size::AsNamed);
    List("cboSplitPost")->setCurrentIndex(split_post::Pictures);
    // The suffix follows the kind of split at once, before anything is accepted.
    EXPECT_EQ(Spin("spnSplitLimit")->suffix(), u" pictures a part"_s);
    Focus(Spin("spnSplitLimit"));
    // Selects the old number, so the digits typed next replace 60000 instead of being added to it.
    QTest::keyClick(Spin("spnSplitLimit"), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Spin("spnSplitLimit"), "12");
    Spin("spnThumbnailCache")->setValue(64);
    Close(CloseWay::OkButton);
    ExpectClosedWith(QDialog::Accepted);
    // Copied after the dialog has closed, so the first comparison below is about the four fields
    // set here. The second one checks that the file agrees with settings_ on all of them.
    GenerationSettings expected = settings_;
    expected.PostTemplateFile = other.toStdString();
    expected.PictureSize = picture_size::AsNamed;
    expected.SplitPost = split_post::Pictures;
    expected.SplitLimit = 12;
    EXPECT_EQ(Fields(settings_), Fields(expected));
    EXPECT_EQ(Fields(Stored()), Fields(expected));
    EXPECT_EQ(StoredThumbnailCacheMB(), 64);
    EXPECT_TRUE(MessageTexts().empty());

    // Out of their ranges, the stored sizes show the nearest the fields allow.
    {
        SettingsStore store;
        // 1 << 30 is 1073741824, above the field's maximum, so the field shows that maximum
        // instead.
        ASSERT_TRUE((status = store.SetNumber(settings_keys::kThumbnailCacheMB, 1 << 30)))
            << status.ErrorText();
        ASSERT_TRUE((status = store.Sync())) << status.ErrorText();
    }
    // Only the field on the form raises this 0 to 1. A load would have turned a stored 0 into
    // 10000, but here the dialog gets the value straight from settings_.
    settings_.SplitLimit = 0;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Spin("spnThumbnailCache")->value(), Spin("spnThumbnailCache")->maximum());
    EXPECT_EQ(Spin("spnSplitLimit")->value(), 1);
    Close(CloseWay::CancelButton);

    // A cache of none (0) is one the field holds: OK keeps it.
    {
        SettingsStore store;
        ASSERT_TRUE((status = store.SetNumber(settings_keys::kThumbnailCacheMB, 0))) << status.ErrorText();
        ASSERT_TRUE((status = store.Sync())) << status.ErrorText();
    }
    // Cancel left the 0 from above in settings_, so an allowed limit is put back before the next
    // round.
    settings_.SplitLimit = 12;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Spin("spnThumbnailCache")->value(), 0);
    // For 0 the field shows these words in place of the number.
    EXPECT_EQ(Spin("spnThumbnailCache")->text(), u"None kept on disk"_s);
    Close(CloseWay::OkButton);
    EXPECT_EQ(StoredThumbnailCacheMB(), 0);
}

// The forum presets, chosen with the arrow keys on the closed list as with the mouse: each fills
// in its kind and its limit; changing either by hand leaves the preset.
TEST_F(SettingsDialogTest, AForumPresetFillsInTheKindAndTheLimit) {
    struct Preset {
        QString shown;
        int32_t kind;
        int32_t limit;
    };
    // The rows stand in the order of the list, where item 0 means no preset, so one Down key leads
    // to each next row. vBulletin and XenForo have the same kind and limit: a list that found its
    // preset again from those two values would stop at vBulletin, and the check of the shown text
    // would catch it.
    const Preset presets[] = {
        {"phpBB: 60,000 characters", split_post::Characters, 60000},
        {"vBulletin: 10,000 characters", split_post::Characters, 10000},
        {"XenForo: 10,000 characters", split_post::Characters, 10000},
        {"Discourse: 1 picture (new users)", split_post::Pictures, 1},
        {"Discord: 2,000 characters", split_post::Characters, 2000},
        {"Reddit: 40,000 characters", split_post::Characters, 40000},
    };
    ASSERT_TRUE(Open());
    QComboBox* list = List("cboSplitPreset");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(list->toolTip().contains("Default limits")) << qPrintable(list->toolTip());
    // The limit has no use while no split is chosen. Picking a preset chooses a kind as well,
    // which is why the field is enabled in the loop.
    EXPECT_FALSE(Spin("spnSplitLimit")->isEnabled()) << "no split yet";
    Focus(list);
    for (const Preset& preset : presets) {
        SCOPED_TRACE(preset.shown.toStdString());
        Press(Qt::Key_Down);
        EXPECT_EQ(list->currentText(), preset.shown);
        EXPECT_EQ(List("cboSplitPost")->currentIndex(), preset.kind);
        EXPECT_EQ(Spin("spnSplitLimit")->value(), preset.limit);
        EXPECT_TRUE(Spin("spnSplitLimit")->isEnabled());
    }
    // One changed number is enough to leave the preset, so the list goes back to item 0.
    Spin("spnSplitLimit")->setValue(39000);
    EXPECT_EQ(list->currentIndex(), 0);
    Press(Qt::Key_End); // Reddit
    ASSERT_EQ(Spin("spnSplitLimit")->value(), 40000);
    // Changing the kind leaves the preset too, but the limit stays: the result is 40000 pictures a
    // part, and OK stores just that.
    List("cboSplitPost")->setCurrentIndex(split_post::Pictures);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(Spin("spnSplitLimit")->value(), 40000);

    Close(CloseWay::OkButton);
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_EQ(Stored().SplitPost, split_post::Pictures);
    EXPECT_EQ(Stored().SplitLimit, 40000);
}

// The template's line and Browse... serve the template format alone; Browse... starts at the
// file in the line and puts the chosen one there.
TEST_F(SettingsDialogTest, TheTemplateLineServesTheTemplateFormatOnlyAndBrowseFillsIt) {
    const QString stored = WriteFile("stored.tpl");
    settings_.PostTemplateFile = stored.toStdString();
    ASSERT_TRUE(Open());
    // The template format is the last item, so the loop ends with the line and its button enabled,
    // as the Browse part and the final OK need them.
    for (int format = 0; format < List("cboPostFormat")->count(); ++format) {
        List("cboPostFormat")->setCurrentIndex(format);
        const bool byTemplate = format == post_format::Template;
        EXPECT_EQ(TemplateBox()->isEnabled(), byTemplate) << format;
        EXPECT_EQ(Control<QPushButton>("cmdBrowseTemplate")->isEnabled(), byTemplate) << format;
    }
    EXPECT_EQ(TemplateBox()->text(), stored) << "kept while another format is chosen";

    const QString chosen = WriteFile("chosen.tpl");
    // An empty answer stands for a cancelled file dialog and must leave the line alone. That is
    // why the second round still starts at the stored file.
    for (const QString& answer : {QString(), chosen}) {
        SCOPED_TRACE(answer.isEmpty() ? "cancelled" : "chosen");
        test::FileDialogs::SetNextFileName(answer);
        QTest::mouseClick(Control<QPushButton>("cmdBrowseTemplate"), Qt::LeftButton);
        EXPECT_EQ(test::FileDialogs::AskedOptions().size(), 1);
        EXPECT_EQ(test::FileDialogs::LastOptions().initialFileName, stored);
        EXPECT_EQ(TemplateBox()->text(), answer.isEmpty() ? stored : chosen);
    }
    Close(CloseWay::OkButton);
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_EQ(Stored().PostFormat, post_format::Template);
    EXPECT_EQ(Stored().PostTemplateFile, chosen.toStdString());
}

// OK with the template format needs a file that can be read: a message at the dialog says
// what is wrong, the line takes the focus and nothing is taken. Other formats keep any name.
TEST_F(SettingsDialogTest, OkRefusesATemplateThatIsNoReadableFile) {
    // Opening a FIFO to read it would normally block until something writes to it, so OK has to
    // find out what the path is without opening it.
    const QString fifo = dataDir_.filePath("fifo.tpl");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const std::pair<const char*, QString> cases[] = {
        {"no name", ""},
        {"no such file", dataDir_.filePath("missing.tpl")},
        {"a folder", dataDir_.path()},
        {"a FIFO, which is never opened", fifo},
    };
    // The format in use differs from the one chosen in the dialog, so a refused OK that took the
    // choice anyway would show in the checks after the loop.
    settings_.PostFormat = post_format::BBCode;
    ASSERT_TRUE(Open());
    List("cboPostFormat")->setCurrentIndex(post_format::Template);
    for (const auto& [what, name] : cases) {
        SCOPED_TRACE(what);
        test::MessageBoxes::ClearShownMessages();
        TemplateBox()->setText(name);
        // Moves the focus away from the template line, so finding it there afterwards shows that
        // the refusal put it back.
        Focus(List("cboSearchWhere"));
        // The answer is set before the key is pressed, because the message comes up while the key
        // is being handled.
        test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
        Close(CloseWay::Enter);
        ASSERT_EQ(MessageTexts().size(), 1u);
        // rfind with position 0 looks at the start only, so this asks whether the message begins
        // with these words.
        EXPECT_EQ(MessageTexts()[0].rfind("Can't use the template file.\r\n\r\n", 0), 0u)
            << MessageTexts()[0];
        // The message names the file it refuses. With no name the search text is empty and is
        // found in any message, so that row relies on the checks around it.
        EXPECT_NE(test::MessageBoxes::ShownMessages()[0].text.find(name.toStdString()), std::string::npos);
        EXPECT_FALSE(dialog_.isNull());
        // A refused OK neither deletes the dialog nor sends finished.
        EXPECT_EQ(finished_->count(), 0);
        EXPECT_SOON_EQ(FocusName(), u"txtPostTemplate"_s);
    }
    EXPECT_EQ(settings_.PostFormat, post_format::BBCode);
    EXPECT_EQ(Stored().PostFormat, post_format::BBCode);

    // Another format takes the name as it is, for a later choice of the template format.
    List("cboPostFormat")->setCurrentIndex(post_format::Markdown);
    test::MessageBoxes::ClearShownMessages();
    Close(CloseWay::OkButton);
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(Stored().PostFormat, post_format::Markdown);
    // The line still holds the last refused name, the FIFO. Markdown does not use the template, so
    // the name is stored without being checked.
    EXPECT_EQ(Stored().PostTemplateFile, fifo.toStdString());
}

// Each label's Alt+letter reaches its control, and no two labels share a letter.
TEST_F(SettingsDialogTest, EveryLabelHasAMnemonicOfItsOwnForItsControl) {
    // These choices enable the controls that depend on them; a disabled control could not take the
    // focus from its label.
    settings_.PostFormat = post_format::Template;
    settings_.SplitPost = split_post::Pictures;
    ASSERT_TRUE(Open());
    QSet<QChar> letters;
    for (QLabel* label : dialog_->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        // The letter after the ampersand is the mnemonic, so a label without one fails at the next
        // line.
        const qsizetype amp = label->text().indexOf('&');
        ASSERT_GE(amp, 0);
        // Lower case makes the comparison ignore case, since Alt with either form is the same key.
        const QChar letter = label->text().at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter));
        letters.insert(letter);
        ASSERT_NE(label->buddy(), nullptr);
        // Puts the focus on a control that is no label's target, so a shortcut that does nothing
        // cannot pass by chance.
        Focus(Control<QWidget>("cmdCancel"));
        // Qt's codes for letter keys are those of the capital letters, so the mnemonic is raised
        // again: b becomes B, which is Qt::Key_B.
        QTest::keyClick(dialog_, Qt::Key(letter.toUpper().unicode()), Qt::AltModifier);
        EXPECT_SOON_EQ(FocusName(), label->buddy()->objectName());
    }
    // The Browse button is not a QLabel, so the loop does not see its letter.
    EXPECT_FALSE(letters.contains('b')) << "Browse... has B";
}

TEST_F(SettingsDialogTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheDialogStillCloses) {
    // The store's folder cannot be made where a file is in the way.
    QFile blocker(QFileInfo(QString::fromStdString(SettingsStore().FileName())).path());
    // Opening for writing creates an empty file under the name the settings folder should have.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(Open());
    List("cboPostFormat")->setCurrentIndex(post_format::XhtmlMarkup);
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    Close(CloseWay::OkButton);
    // Accepted although nothing could be stored: after the message the dialog closes as it would
    // after a good save.
    ExpectClosedWith(QDialog::Accepted);
    EXPECT_EQ(settings_.PostFormat, post_format::XhtmlMarkup); // in use for this run all the same
    const QList<Message> shown = test::MessageBoxes::ShownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].style, MessageStyle::CriticalOk);
    EXPECT_EQ(shown[0].text.rfind("Can't save settings.\r\n\r\n", 0), 0u) << shown[0].text;
    // The text must be longer than its opening words, so some reason has to follow them, whatever
    // the system's wording is.
    EXPECT_GT(shown[0].text.size(), std::string("Can't save settings.\r\n\r\n").size())
        << "the reason is missing";
}

TEST_F(SettingsDialogTest, AHistoryThatCannotBeWrittenIsReportedOnceHoweverTheDialogCloses) {
    // A link into a folder that does not exist: it reads as an empty history, and the file it
    // names cannot be created.
    ASSERT_TRUE(QFile::link(dataDir_.path() + QStringLiteral("/no such folder/history"), HistoryPath()));
    // Enter stands for the accepting ways and the rest reject. Each of them tries to write the
    // history, so each has to bring up the message once, not once for every step of closing.
    for (const CloseWay way : {CloseWay::Enter, CloseWay::CancelButton, CloseWay::Esc, CloseWay::CloseBox}) {
        SCOPED_TRACE(Describe(way));
        test::MessageBoxes::ClearShownMessages();
        ASSERT_TRUE(Open());
        test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
        Close(way);
        // The failed history does not change the result: Enter still accepts, as the settings
        // themselves can be saved.
        ExpectClosedWith(way == CloseWay::Enter ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(MessageTexts().size(), 1u);
        for (const std::string& text : MessageTexts())
            EXPECT_EQ(text.rfind("Can't save the default MORE label history.\r\n\r\n", 0), 0u) << text;
    }
}

TEST_F(SettingsDialogTest, AnUnreadableHistoryIsReportedAndTheDialogStartsWithAnEmptyOne) {
    // A link to itself cannot be read, but can be replaced.
    ASSERT_TRUE(QFile::link(HistoryPath(), HistoryPath()));
    // Set before Open, because the message comes up while the dialog is being opened.
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    ASSERT_TRUE(Open());
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0].rfind("Can't load the default MORE label history.\r\n\r\n", 0), 0u)
        << MessageTexts()[0];
    LabelBox()->setText("fresh");
    Close(CloseWay::OkButton);
    ExpectClosedWith(QDialog::Accepted);
    // Only the new label is there, and it can be read: saving has put a real file where the link
    // was.
    EXPECT_EQ(HistoryEntries(), std::vector<std::string>{"fresh"});
    // Still the one message from opening, so writing the history on OK raised no second one.
    EXPECT_EQ(MessageTexts().size(), 1u);
}

} // namespace
} // namespace ql
