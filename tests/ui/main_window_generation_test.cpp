// Generating in the main window: the busy state and progress display, the shown post and its
// count, the one-off formats, Cancel, the kept document, closing while busy, and Copy.
#include "tests/ui/main_window_fixture.h"

#include "settings/settings.h"
#include "ui/generation_runner.h"
#include "ui/widgets/read_me.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace ql::test {
namespace {

enum Method : int { DirectLinks = 17, DirectLinksPlain = 18 };

// Photo posts enough that reading and walking them takes far longer than the window takes to
// see a cancel.
constexpr int kLargePostCount = 100'000;

// The text a multi-line box holds for text: its line ends are the box's own.
QString AsShown(QString text) {
    return text.replace("\r\n", "\n").replace('\r', '\n');
}

// What the window shows of the last post: the full text, the box and the count.
struct Shown {
    std::string post;
    QString box;
    QString count;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "{" << shown.post.size() << " bytes, box " << shown.box.size() << " chars, \""
         << shown.count.toStdString() << "\"}";
}

// A file whose reader waits in its read until the test lets it go: a run reading it is stuck,
// as in the parse of a huge file, for as long as the test wants.
class StuckFile {
  public:
    static constexpr const char* kNoPosts = "<tumblr><posts></posts></tumblr>";

    explicit StuckFile(std::string path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    }
    // A reader still waiting gets a document without posts, so no run is left stuck behind a
    // failed test (one that does not parse would be read a second time, for the error's place).
    ~StuckFile() { Release(kNoPosts, 1000); }
    StuckFile(const StuckFile&) = delete;
    StuckFile& operator=(const StuckFile&) = delete;

    bool Ok() const { return made_; }
    const std::string& Path() const { return path_; }

    // Waits until a reader has opened the file, and keeps the writing end open so that the
    // reader then waits in its read; false when no reader came.
    bool WaitForReader(int timeoutMs = 5000) {
        if (!made_ || released_)
            return false;
        // Opening without a reader fails at once instead of waiting for one.
        return fd_ >= 0 ||
               QTest::qWaitFor(
                   [&] { return (fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; },
                   timeoutMs);
    }

    // Hands text to the waiting reader, then the end of the file; false when no reader came.
    bool Release(const std::string& text, int timeoutMs = 5000) {
        if (!made_ || released_)
            return released_;
        if (!WaitForReader(timeoutMs))
            return false;
        const bool written = ::write(fd_, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd_);
        fd_ = -1;
        released_ = true;
        return written;
    }

  private:
    std::string path_;
    int fd_ = -1;
    bool made_ = false;
    bool released_ = false;
};

// The requests the window hands its runner, as it hands them, whatever the engine makes of them.
class SeenRequests {
  public:
    SeenRequests() {
        GenerationRunner::SetStartObserver(
            [this](const GenerationRequest& request) { seen_.push_back(request); });
    }
    ~SeenRequests() { GenerationRunner::SetStartObserver({}); }
    SeenRequests(const SeenRequests&) = delete;
    SeenRequests& operator=(const SeenRequests&) = delete;

    const std::vector<GenerationRequest>& All() const { return seen_; }
    const GenerationSettings& LastSettings() const { return seen_.back().settings; }

  private:
    std::vector<GenerationRequest> seen_;
};

class MainWindowGenerationTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A message box that a test did not answer in advance would wait for a person: it is
        // closed, so the test fails on the messages it finds instead of hanging.
        QObject::connect(&strayBoxCloser_, &QTimer::timeout, &strayBoxCloser_, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->reject();
        });
        strayBoxCloser_.start(100);
    }

    // A file of read-response XML in the data folder.
    std::string WriteXml(const std::string& name, const std::vector<TestPost>& posts) {
        const std::string path = dataDir_.File(name);
        WriteFile(path, ReadResponseXml(posts));
        return path;
    }

    // A file of count photo posts with one picture each.
    std::string WriteLargeXml(const std::string& name, int count) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tumblr version=\"1.0\"><posts>";
        xml.reserve(size_t(count) * 110 + 64);
        char post[128];
        for (int i = 0; i < count; ++i) {
            const int length =
                std::snprintf(post, sizeof post,
                              "<post type=\"photo\" url=\"http://b/%d\"><photo-url max-width=\"1280\">"
                              "http://p/%d.jpg</photo-url></post>",
                              i, i);
            xml.append(post, size_t(length));
        }
        xml += "</posts></tumblr>";
        const std::string path = dataDir_.File(name);
        WriteFile(path, xml);
        return path;
    }

    void UseFile(const std::string& path) { window_->UseXML({}, QString::fromStdString(path)); }
    void SelectMethod(int method) { Find<QComboBox>("cboGenerationMethod")->setCurrentIndex(method); }

    // Starts a generation as the user does; the window is busy at once.
    void StartGeneration() {
        Find<QPushButton>("cmdGeneratePost")->click();
        ExpectBusy();
    }

    // A whole generation: started, then waited for until the window is idle again.
    void Generate() {
        StartGeneration();
        ASSERT_SOON(!window_->IsOnline());
    }

    QString ShownPost() const { return Find<QPlainTextEdit>("txtGeneratedPost")->toPlainText(); }
    QString ItemCount() const { return Find<QLabel>("lblItemCount")->text(); }
    Shown Current() const { return {window_->GeneratedPostText(), ShownPost(), ItemCount()}; }

    void ExpectBusy() const {
        EXPECT_TRUE(window_->IsOnline());
        EXPECT_FALSE(window_->centralWidget()->isEnabled());
        EXPECT_FALSE(window_->menuBar()->isEnabled());
        for (QAction* action : window_->findChildren<QAction*>())
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }

    // Idle: every control and menu item usable again, the progress display gone.
    void ExpectIdleAndEnabled() const {
        EXPECT_FALSE(window_->IsOnline());
        EXPECT_FALSE(Find("pnlProgress")->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(window_->menuBar()->isEnabled());
        for (QWidget* bar : window_->menuBar()->findChildren<QWidget*>())
            EXPECT_TRUE(bar->isEnabled()) << bar->objectName().toStdString();
        for (QAction* action : window_->findChildren<QAction*>())
            EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
        EXPECT_TRUE(window_->centralWidget()->isEnabled());
        // Every control the user can see (a tab bar keeps hidden scroll buttons, disabled while
        // they are not needed).
        for (QWidget* control : window_->centralWidget()->findChildren<QWidget*>())
            if (control->isVisibleTo(window_.get()))
                EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }

    QTimer strayBoxCloser_;
};

// A post with one picture P, then a photoset with Q1 and Q2.
const std::vector<TestPost> kTwoPosts = {
    {.url = "http://b/1", .pictures = {Pic("P")}},
    {.url = "http://b/2", .pictures = {Pic("Q1"), Pic("Q2")}},
};

TEST_F(MainWindowGenerationTest, GenerationShowsThePostAndEveryControlIsEnabledAfterItSucceedsOrFails) {
    frmMain& window = Open();
    const std::string good = WriteXml("posts.xml", kTwoPosts);
    const std::string broken = dataDir_.File("broken.xml");
    WriteFile(broken, "<tumblr><posts><post type=\"photo\">");
    SelectMethod(DirectLinks);

    UseFile(good);
    Generate();
    const std::string post = "[URL=Q1]Q1[/URL]\r\n[URL=Q2]Q2[/URL]\r\n[URL=P]P[/URL]";
    EXPECT_EQ(window.GeneratedPostText(), post);
    EXPECT_EQ(ShownPost(), AsShown(QString::fromStdString(post)));
    EXPECT_EQ(ItemCount(), "Items in post: 2");
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
    ExpectIdleAndEnabled();
    // The post box has the focus, its caret at the start and nothing selected.
    auto* postBox = Find<QPlainTextEdit>("txtGeneratedPost");
    EXPECT_SOON_EQ(QApplication::focusWidget(), static_cast<QWidget*>(postBox));
    QTest::qWait(0); // the select-all of the focus and the caret's move are queued
    EXPECT_EQ(postBox->textCursor().position(), 0);
    EXPECT_FALSE(postBox->textCursor().hasSelection());

    // A file that does not parse: its message, and the previous post stays.
    UseFile(broken);
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    Generate();
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    const Message shown = test::MessageBoxes::ShownMessages()[0];
    EXPECT_EQ(shown.title, "Ombrelle - Quiverleaf");
    EXPECT_EQ(shown.style, MessageStyle::CriticalOk);
    EXPECT_EQ(shown.text.rfind("Can't parse XML.", 0), 0u) << shown.text;
    EXPECT_EQ(window.GeneratedPostText(), post);
    EXPECT_EQ(ShownPost(), AsShown(QString::fromStdString(post)));
    EXPECT_EQ(ItemCount(), "Items in post: 2");
    ExpectIdleAndEnabled();

    // And the window generates again afterwards.
    UseFile(good);
    SelectMethod(DirectLinksPlain);
    Generate();
    EXPECT_EQ(window.GeneratedPostText(), "Q1\r\nQ2\r\nP");
    ExpectIdleAndEnabled();
}

// The counts the window shows have their digits grouped as the user's locale groups them (the
// tests' own C locale groups none, as every other test here sees).
TEST_F(MainWindowGenerationTest, ProgressAndItemCountAreGroupedAsTheLocaleGroupsDigits) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QString separator = german.groupSeparator();
    ASSERT_FALSE(separator.isEmpty());
    QLocale::setDefault(german);
    struct RestoreLocale {
        ~RestoreLocale() { QLocale::setDefault(QLocale::c()); }
    } restore;

    frmMain& window = Open();
    UseFile(WriteLargeXml("many.xml", 1234));
    SelectMethod(DirectLinksPlain);
    QSignalSpy statuses(window.findChild<GenerationRunner*>(), &GenerationRunner::StatusShown);
    Generate();
    QStringList progress;
    for (const QList<QVariant>& status : statuses) {
        if (status.at(2).toString().startsWith("Parsing XML nodes..."))
            progress << status.at(2).toString();
    }
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(progress[0].endsWith(" of 1" + separator + "234")) << progress[0].toStdString();
    EXPECT_EQ(ItemCount(), "Items in post: 1" + separator + "234");
}

// An Esc that lands just after a short generation has ended was meant to cancel it: the window
// stays; once that moment has passed, Esc closes the idle window as ever.
TEST_F(MainWindowGenerationTest, EscJustAfterTheWorkEndedDoesNotCloseTheWindow) {
    frmMain& window = Open();
    qint64 now = 1000;
    window.SetClockForTest([&now] { return now; });
    UseFile(WriteXml("posts.xml", kTwoPosts));
    SelectMethod(DirectLinks);
    Generate();
    ExpectIdleAndEnabled();
    now += frmMain::kEscAfterWorkMs - 1;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "an Esc for the work that had just ended";
    now += 1;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindowGenerationTest, LongPostIsShownCutAndCopiedWhole) {
    // Addresses with characters of three UTF-8 bytes: the cut counts characters, not bytes.
    std::vector<TestPost> posts;
    for (int i = 0; i < 500; ++i)
        posts.push_back(
            {.pictures = {Pic("http://p.example/\u65e5\u672c/" + std::to_string(10000 + i) + ".jpg")}});
    std::string post;
    for (int i = 499; i >= 0; --i)
        post += "http://p.example/\u65e5\u672c/" + std::to_string(10000 + i) + ".jpg" + (i > 0 ? "\r\n" : "");
    const QString full = QString::fromStdString(post);
    ASSERT_GT(full.size(), 10240);

    struct Case {
        int32_t copyPostAs;
        bool withHtml;
    };
    for (const Case& c : {Case{copy_post_as::TextOnly, false}, Case{copy_post_as::TextAndHtml, true}}) {
        SCOPED_TRACE(c.copyPostAs);
        StoreNumber(kMainSection, settings_keys::kCopyPostAs.key, c.copyPostAs);
        frmMain& window = Open();
        UseFile(WriteXml("long.xml", posts));
        SelectMethod(DirectLinksPlain);
        Generate();
        EXPECT_EQ(window.GeneratedPostText(), post);
        EXPECT_EQ(ShownPost(), AsShown(full.left(10240)));
        EXPECT_EQ(ItemCount(), "Items in post: 500");

        // The Copy button, then Ctrl+Insert in the post box: the whole post either way.
        for (int copy = 0; copy < 2; ++copy) {
            QGuiApplication::clipboard()->clear();
            if (copy == 0)
                Find<QPushButton>("cmdCopyGeneratedPost")->click();
            else
                QTest::keyClick(Find("txtGeneratedPost"), Qt::Key_Insert, Qt::ControlModifier);
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->text(), full) << "copy " << copy;
            EXPECT_EQ(data->hasHtml(), c.withHtml) << "copy " << copy;
            if (c.withHtml) {
                EXPECT_EQ(data->html(), "<HTML><BODY>" + full + "</BODY></HTML>") << "copy " << copy;
            }
        }
        EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
        ASSERT_TRUE(Close());
    }
}

// A post the settings split is shown one part at a time: Copy copies the part shown and moves on,
// Alt+PgUp and Alt+PgDn step through the parts without going past either end.
TEST_F(MainWindowGenerationTest, ASplitPostIsShownPartByPartAndCopyMovesToTheNext) {
    StoreNumber(kMainSection, settings_keys::kSplitPost.key, split_post::Pictures);
    StoreNumber(kMainSection, settings_keys::kSplitPostLimit.key, 1);
    frmMain& window = Open();
    UseFile(WriteXml("two.xml", kTwoPosts));
    SelectMethod(DirectLinksPlain);
    Generate();
    auto part = [](int number, const std::string& text) {
        return Shown{text, QString::fromStdString(text),
                     QString("Part %1 of 3 (Alt+PgUp, Alt+PgDn). Items in part: 1").arg(number)};
    };
    EXPECT_EQ(Current(), part(1, "Q1"));

    QWidget* box = Find("txtGeneratedPost");
    auto copied = [] { return QGuiApplication::clipboard()->text(); };
    Find<QPushButton>("cmdCopyGeneratedPost")->click();
    EXPECT_EQ(copied(), "Q1");
    EXPECT_EQ(Current(), part(2, "Q2"));
    QTest::keyClick(box, Qt::Key_PageUp, Qt::AltModifier);
    EXPECT_EQ(Current(), part(1, "Q1"));
    QTest::keyClick(box, Qt::Key_PageUp, Qt::AltModifier);
    EXPECT_EQ(Current(), part(1, "Q1"));
    QTest::keyClick(box, Qt::Key_PageDown, Qt::AltModifier);
    QTest::keyClick(box, Qt::Key_PageDown, Qt::AltModifier);
    QTest::keyClick(box, Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(Current(), part(3, "P"));
    // The last part is copied and stays.
    QTest::keyClick(box, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(copied(), "P");
    EXPECT_EQ(Current(), part(3, "P"));
    EXPECT_EQ(window.GeneratedPostText(), "P");
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
}

TEST_F(MainWindowGenerationTest, OneOffFormatAppliesToThatGenerationOnly) {
    StoreNumber(kMainSection, settings_keys::kPostFormat.key, post_format::BBCode);
    frmMain& window = Open();
    UseFile(WriteXml("posts.xml", {{.pictures = {Pic("P")}}}));
    SelectMethod(DirectLinks);

    const char* const expected[] = {"[URL=P]P[/URL]", "<A HREF=\"P\">P</A><BR>", "<a href=\"P\">P</a><br />",
                                    "<a href=\"P\">P</a>"};
    for (int format = 0; format < 4; ++format) {
        QAction* item = Find<QAction>(QString("mnuContext_%1").arg(format).toUtf8().constData());
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_TRUE(window.IsOnline());
        ASSERT_SOON(!window.IsOnline());
        EXPECT_EQ(window.GeneratedPostText(), expected[format]) << "format " << format;
        // Generate! still uses the stored format.
        Generate();
        EXPECT_EQ(window.GeneratedPostText(), expected[post_format::BBCode]) << "after format " << format;
    }
    ASSERT_TRUE(Close());
    SettingsStore store;
    Result<int32_t> stored = store.ReadNumber(kMainSection, settings_keys::kPostFormat.key, -1);
    ASSERT_TRUE(stored) << stored.ErrorText();
    EXPECT_EQ(stored.Value(), post_format::BBCode);
}

TEST_F(MainWindowGenerationTest, TheFormatMenuOffersMarkdownForOneRunAndStoresNothing) {
    StoreNumber(kMainSection, settings_keys::kPostFormat.key, post_format::BBCode);
    frmMain& window = Open();
    UseFile(WriteXml("posts.xml", {{.pictures = {Pic("P")}}}));
    SelectMethod(DirectLinks);
    QStringList items;
    for (QAction* action : Find<QMenu>("mnuMain_100")->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({"BB code", "HTML markup", "XHTML markup", "Live Journal", "Markdown",
                                  "Template of my own..."}));

    SeenRequests requests;
    Find<QAction>("mnuContext_4")->trigger();
    EXPECT_TRUE(window.IsOnline());
    ASSERT_SOON(!window.IsOnline());
    ASSERT_EQ(requests.All().size(), 1u);
    EXPECT_EQ(requests.LastSettings().PostFormat, post_format::Markdown);
    Generate();
    ASSERT_EQ(requests.All().size(), 2u);
    EXPECT_EQ(requests.LastSettings().PostFormat, post_format::BBCode) << "Generate! keeps the stored format";

    ASSERT_TRUE(Close());
    GenerationSettings stored;
    Status status;
    ASSERT_TRUE((status = LoadSettings(stored))) << status.ErrorText();
    EXPECT_EQ(stored.PostFormat, post_format::BBCode);
}

// "Template of my own..." asks for the template, starting at the stored one, and runs once with
// the chosen file; a cancelled choice runs nothing. The stored template stays as it was.
TEST_F(MainWindowGenerationTest, TheFormatMenuRunsOnceWithATemplateChosenForIt) {
    const std::string storedTemplate = dataDir_.File("stored.tpl");
    const std::string chosenTemplate = dataDir_.File("chosen.tpl");
    WriteFile(storedTemplate, "stored");
    WriteFile(chosenTemplate, "chosen");
    StoreNumber(kMainSection, settings_keys::kPostFormat.key, post_format::HtmlMarkup);
    StoreText(kMainSection, settings_keys::kPostTemplate.key, storedTemplate);
    frmMain& window = Open();
    UseFile(WriteXml("posts.xml", {{.pictures = {Pic("P")}}}));
    SelectMethod(DirectLinks);
    SeenRequests requests;

    test::FileDialogs::SetNextFileName("");
    Find<QAction>("mnuContext_5")->trigger();
    ASSERT_EQ(test::FileDialogs::AskedOptions().size(), 1);
    EXPECT_EQ(test::FileDialogs::LastOptions().initialFileName.toStdString(), storedTemplate);
    EXPECT_FALSE(window.IsOnline());
    EXPECT_TRUE(requests.All().empty()) << "a cancelled choice runs nothing";

    test::FileDialogs::SetNextFileName(QString::fromStdString(chosenTemplate));
    Find<QAction>("mnuContext_5")->trigger();
    EXPECT_TRUE(window.IsOnline());
    ASSERT_SOON(!window.IsOnline());
    ASSERT_EQ(requests.All().size(), 1u);
    EXPECT_EQ(requests.LastSettings().PostFormat, post_format::Template);
    EXPECT_EQ(requests.LastSettings().PostTemplateFile, chosenTemplate);

    Generate();
    ASSERT_EQ(requests.All().size(), 2u);
    EXPECT_EQ(requests.LastSettings().PostFormat, post_format::HtmlMarkup);
    EXPECT_EQ(requests.LastSettings().PostTemplateFile, storedTemplate);
    // The next one-off choice starts at the stored template again.
    test::FileDialogs::SetNextFileName("");
    Find<QAction>("mnuContext_5")->trigger();
    EXPECT_EQ(test::FileDialogs::LastOptions().initialFileName.toStdString(), storedTemplate);

    ASSERT_TRUE(Close());
    GenerationSettings stored;
    Status status;
    ASSERT_TRUE((status = LoadSettings(stored))) << status.ErrorText();
    EXPECT_EQ(stored.PostFormat, post_format::HtmlMarkup);
    EXPECT_EQ(stored.PostTemplateFile, storedTemplate);
}

TEST_F(MainWindowGenerationTest, OneOffGenerationLeavesTheCaretAtTheStartAlsoWhenTheWindowWasNotActive) {
    frmMain& window = Open();
    UseFile(WriteXml("posts.xml", kTwoPosts));
    SelectMethod(DirectLinks);
    auto* postBox = Find<QPlainTextEdit>("txtGeneratedPost");
    // Another window has the keyboard while the run ends (as without a window manager after
    // the format menu closed): the post box takes the focus only once the window is active.
    QWidget elsewhere;
    for (const bool activeMeanwhile : {true, false}) {
        SCOPED_TRACE(activeMeanwhile ? "window active" : "another window active");
        Find<QWidget>("txtSearchFor")->setFocus();
        Find<QAction>("mnuContext_3")->trigger();
        if (!activeMeanwhile) {
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        }
        ASSERT_SOON(!window.IsOnline());
        EXPECT_EQ(window.GeneratedPostText(),
                  "<a href=\"Q1\">Q1</a>\r\n<a href=\"Q2\">Q2</a>\r\n<a href=\"P\">P</a>");
        if (!activeMeanwhile) {
            elsewhere.hide();
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        EXPECT_SOON_EQ(QApplication::focusWidget(), static_cast<QWidget*>(postBox));
        QTest::qWait(0); // a queued select-all would have run by now
        EXPECT_EQ(postBox->textCursor().position(), 0);
        EXPECT_FALSE(postBox->textCursor().hasSelection());

        // Focus that only comes back to the box (from another window) keeps the caret; focus
        // that moves to it from another control selects all, as for every text box.
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        elsewhere.hide();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::qWait(0);
        EXPECT_FALSE(postBox->textCursor().hasSelection()) << "after the window came back";
        Find<QWidget>("txtSearchFor")->setFocus(Qt::TabFocusReason);
        postBox->setFocus(Qt::TabFocusReason);
        EXPECT_SOON(postBox->textCursor().hasSelection());
    }
}

// Focus that goes from the post box to the menu bar, a menu's command and its message box, or
// a dialog, and then comes back to the box, finds the caret where it was and nothing selected.
TEST_F(MainWindowGenerationTest, FocusThatComesBackToThePostBoxSelectsNothing) {
    frmMain& window = Open();
    UseFile(WriteXml("posts.xml", kTwoPosts));
    SelectMethod(DirectLinks);
    Generate();
    auto* postBox = Find<QPlainTextEdit>("txtGeneratedPost");
    ASSERT_SOON(postBox->hasFocus());

    SetDocumentOpener([](const QUrl&) { return false; }); // Help > Contents... says it cannot
    struct Away {
        const char* name;
        std::function<void()> go; // takes the focus away and gives it back to the window
    };
    const Away ways[] = {
        {"the menu bar, left with Esc",
         [] {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
             ASSERT_NE(qobject_cast<QMenuBar*>(QApplication::focusWidget()), nullptr);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
         }},
        {"Help > Contents... from the keyboard, and its message box",
         [] {
             test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
             ASSERT_SOON(QApplication::activePopupWidget() != nullptr);
             QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_C);
             EXPECT_SOON(test::MessageBoxes::ShownMessages().size() == 1);
         }},
        {"the settings dialog",
         [&] {
             Find<QPushButton>("cmdSettings")->click();
             auto* dialog = window.findChild<QDialog*>("frmSettings");
             ASSERT_NE(dialog, nullptr);
             ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
             dialog->reject();
             window.activateWindow(); // as the window manager does when the dialog has gone
         }},
    };
    for (const Away& way : ways) {
        SCOPED_TRACE(way.name);
        test::MessageBoxes::ClearShownMessages();
        QTextCursor caret = postBox->textCursor();
        caret.setPosition(5);
        postBox->setTextCursor(caret);
        way.go();
        ASSERT_SOON(postBox->hasFocus());
        QTest::qWait(0); // a queued select-all would have run by now
        EXPECT_FALSE(postBox->textCursor().hasSelection());
        EXPECT_EQ(postBox->textCursor().position(), 5);
    }
    SetDocumentOpener(nullptr);
}

TEST_F(MainWindowGenerationTest, CancelledRunThatDoesNotStopIsLeftBehindAndItsLateResultIgnored) {
    frmMain& window = Open();
    const std::string small = WriteXml("small.xml", kTwoPosts);
    SelectMethod(DirectLinksPlain);
    UseFile(small);
    Generate();
    const Shown previous = Current();
    ASSERT_EQ(previous.post, "Q1\r\nQ2\r\nP");

    StuckFile stuck(dataDir_.File("stuck.xml"));
    ASSERT_TRUE(stuck.Ok());
    auto* runner = window.findChild<GenerationRunner*>();
    ASSERT_NE(runner, nullptr);
    QSignalSpy finished(runner, &GenerationRunner::Finished);
    UseFile(stuck.Path());
    StartGeneration();
    auto* panel = Find("pnlProgress");
    auto* cancel = Find<QPushButton>("cmdCancel");
    ASSERT_SOON(panel->isVisible());
    // The run has begun its read (a Cancel before that would end it before it reads).
    ASSERT_TRUE(stuck.WaitForReader());
    // The progress display: in front, centred over the window's client area, Cancel usable.
    const QRect client = window.centralWidget()->geometry();
    EXPECT_LE((panel->geometry().center() - client.center()).manhattanLength(), 2);
    QWidget* onTop = window.childAt(panel->geometry().center());
    EXPECT_TRUE(onTop == panel || panel->isAncestorOf(onTop));
    EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "Loading XML file...");
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_SOON_EQ(QApplication::focusWidget(), static_cast<QWidget*>(cancel));
    ExpectBusy();

    // The run cannot stop while it reads: the window stops waiting for it, and is idle while the
    // run is still stuck (how soon it gives up is measured by bench/window_bench, not here).
    cancel->click();
    ASSERT_SOON(!window.IsOnline());
    EXPECT_EQ(finished.count(), 0);
    ExpectIdleAndEnabled();
    EXPECT_EQ(Current(), previous);

    // The run ends later with a complete (empty) post, which is not shown.
    ASSERT_TRUE(stuck.Release(StuckFile::kNoPosts));
    ASSERT_SOON(finished.count() == 1);
    EXPECT_TRUE(finished[0][1].value<std::shared_ptr<GenerationResult>>()->Ok());
    QCoreApplication::processEvents();
    EXPECT_EQ(Current(), previous);
    ExpectIdleAndEnabled();
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());

    // The window generates as before.
    UseFile(small);
    SelectMethod(DirectLinks);
    Generate();
    EXPECT_EQ(window.GeneratedPostText(), "[URL=Q1]Q1[/URL]\r\n[URL=Q2]Q2[/URL]\r\n[URL=P]P[/URL]");
}

TEST_F(MainWindowGenerationTest, EscDuringALargeGenerationStopsItAndKeepsThePreviousPost) {
    frmMain& window = Open();
    SelectMethod(DirectLinksPlain);
    UseFile(WriteXml("small.xml", kTwoPosts));
    Generate();
    const Shown previous = Current();

    auto* runner = window.findChild<GenerationRunner*>();
    ASSERT_NE(runner, nullptr);
    QSignalSpy finished(runner, &GenerationRunner::Finished);
    UseFile(WriteLargeXml("large.xml", kLargePostCount));
    StartGeneration();
    ASSERT_SOON(Find("pnlProgress")->isVisible());
    // How soon the window answers a cancel is measured by bench/window_bench, not here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_SOON(!window.IsOnline());
    ExpectIdleAndEnabled();
    EXPECT_TRUE(window.isVisible()) << "Esc while busy does not close the window";
    EXPECT_EQ(Current(), previous);

    // The run itself stopped: it did not walk its posts to the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
    EXPECT_TRUE(finished[0][1].value<std::shared_ptr<GenerationResult>>()->Cancelled());
    QCoreApplication::processEvents();
    EXPECT_EQ(Current(), previous);
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
}

// A run started while an abandoned one still reads waits for it; meanwhile the window is busy,
// so the new run's Cancel must be there from the start, or the user is locked out.
TEST_F(MainWindowGenerationTest, GenerationWaitingBehindAnAbandonedRunCanBeCancelled) {
    frmMain& window = Open();
    const std::string small = WriteXml("small.xml", kTwoPosts);
    SelectMethod(DirectLinksPlain);
    StuckFile stuck(dataDir_.File("stuck.xml"));
    ASSERT_TRUE(stuck.Ok());
    UseFile(stuck.Path());
    StartGeneration();
    ASSERT_SOON(Find("pnlProgress")->isVisible());
    ASSERT_TRUE(stuck.WaitForReader());
    Find<QPushButton>("cmdCancel")->click();
    ASSERT_SOON(!window.IsOnline());

    UseFile(small);
    StartGeneration();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Find("pnlProgress")->isVisible(); }, 1000))
        << "no Cancel button while the run waits";
    ASSERT_TRUE(Find<QPushButton>("cmdCancel")->isVisible());
    // Idle again while the abandoned run still reads (how soon: bench/window_bench).
    Find<QPushButton>("cmdCancel")->click();
    ASSERT_SOON(!window.IsOnline());
    ExpectIdleAndEnabled();
}

TEST_F(MainWindowGenerationTest, FileChangedOnDiskIsReadAfreshAndAnUnchangedOneIsKept) {
    frmMain& window = Open();
    SelectMethod(DirectLinksPlain);
    const std::string path = WriteXml("posts.xml", {{.pictures = {Pic("A")}}});
    UseFile(path);
    Generate();
    ASSERT_EQ(window.GeneratedPostText(), "A");

    // Same size, same time, same file: taken as unchanged, so the kept index is used. It still
    // holds the post as a photo post, which a fresh read would not find.
    const auto written = std::filesystem::last_write_time(path);
    WriteFile(path, ReadResponseXml({{.type = "quote", .pictures = {Pic("B")}}}));
    std::filesystem::last_write_time(path, written);
    Generate();
    EXPECT_EQ(window.GeneratedPostText(), "B");

    // A later time: read again, and the quote post is no photo post.
    std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
    Generate();
    EXPECT_EQ(window.GeneratedPostText(), "");

    // Another size.
    WriteFile(path, ReadResponseXml({{.pictures = {Pic("CC")}}}));
    Generate();
    EXPECT_EQ(window.GeneratedPostText(), "CC");

    // Replaced by another file of the same size and time.
    const std::string replacement = dataDir_.File("replacement.xml");
    WriteFile(replacement, ReadResponseXml({{.pictures = {Pic("DD")}}}));
    std::filesystem::last_write_time(replacement, std::filesystem::last_write_time(path));
    std::filesystem::rename(replacement, path);
    Generate();
    EXPECT_EQ(window.GeneratedPostText(), "DD");
    EXPECT_TRUE(test::MessageBoxes::ShownMessages().isEmpty());
}

TEST_F(MainWindowGenerationTest, CloseWhileBusyIsRefusedAndTheWindowClosesOnceIdle) {
    frmMain& window = Open();
    SelectMethod(DirectLinksPlain);
    UseFile(WriteXml("posts.xml", kTwoPosts));
    StartGeneration();
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // The refused close does not stop the generation.
    ASSERT_SOON(!window.IsOnline());
    EXPECT_EQ(window.GeneratedPostText(), "Q1\r\nQ2\r\nP");
    EXPECT_TRUE(Close());
}

TEST_F(MainWindowGenerationTest, GeneratingWithoutXmlSaysSoAndStillRecordsTheSearch) {
    frmMain& window = Open();
    Find<QLineEdit>("txtSearchFor")->setText("kittens");
    test::MessageBoxes::SetNextAnswer(MessageAnswer::Ok);
    Generate();
    ASSERT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].text, "You didn't get any XML yet.");
    EXPECT_EQ(test::MessageBoxes::ShownMessages()[0].title, "Ombrelle - Quiverleaf");
    EXPECT_EQ(window.GeneratedPostText(), "");
    EXPECT_EQ(ShownPost(), "");
    EXPECT_EQ(ItemCount(), "Items in post: 0");
    EXPECT_SOON_EQ(QApplication::focusWidget(), Find("txtGeneratedPost"));
    ExpectIdleAndEnabled();

    // Copy with no post yet empties the clipboard, without a message.
    QGuiApplication::clipboard()->setText("left from before");
    Find<QPushButton>("cmdCopyGeneratedPost")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    EXPECT_EQ(test::MessageBoxes::ShownMessages().size(), 1);
    ASSERT_TRUE(Close());
    EXPECT_EQ(ReadFile(dataDir_.File("Search For History.DAT")), "kittens\n");
}

} // namespace
} // namespace ql::test
