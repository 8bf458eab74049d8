#pragma once

#include "ui/blog_fetch_runner.h"
#include "ui/fetch_runner.h"
#include "ui/generation_runner.h"

#include "engine/generation_settings.h"
#include "services/histories/history_list.h"
#include "services/settings_store/settings_keys.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;

namespace Ui {
class frmMain;
}

namespace ql {
class CropTool;
class DefaultButtonSwitch;
class PreviewPane;
class SelectAllOnFocus;
class TabSet;

// Who is told when the window has loaded (just before its query parameters are read) and when
// it goes away (the last step of closing): the toolbar companion's link. Either may be empty.
struct FormMarks {
    std::function<void(QWidget*)> markForm;
    std::function<void(QWidget*)> unmarkForm;
};

// The program's main window: the two input pages (Tumblr API v1, saved XML file), the method
// list, the search text, the generated post and its commands. The program lives as long as it.
class frmMain final : public QMainWindow {
    Q_OBJECT

  public:
    // The histories and "Received.XML" live in dataFolder.
    explicit frmMain(std::string dataFolder, FormMarks formMarks = {}, QWidget* parent = nullptr);
    ~frmMain() override;

    // The current XML file, the input of every generation ("" until one is chosen).
    const QString& XMLFileName() const { return xmlFileName_; }

    // Makes one source of XML the current one: a saved file (fileName), or a received body
    // (xmlText). Exactly one of the two must be given; anything else is a fault of the caller,
    // reported as such, and changes nothing.
    void UseXML(const QByteArray& xmlText, const QString& fileName);

    // The busy state: every control and menu item disabled and the busy pointer, while a
    // generation or a fetch runs. Only Cancel, Esc and a close request act then.
    bool IsOnline() const { return isOnline_; }
    void SetIsOnline(bool busy);
    // Shows or hides the progress display (centred when it appears) and sets its text.
    void ShowStatus(bool showIt, const QString& text);

    // The text shown of the last post generated successfully: the whole post, or the current part
    // of a split one.
    const std::string& GeneratedPostText() const { return generatedPostText_; }

    // Shown in the empty post box until there is a post.
    static constexpr const char* kFirstStepsHint =
        "Get XML of a blog on the Tumblr API v1 page, or choose a saved backup on the Saved XML file "
        "page; then pick a method and press Generate!";

    // An Esc that lands this soon after busy work has ended was meant to cancel that work, and
    // does not close the window.
    static constexpr qint64 kEscAfterWorkMs = 500;
    // The clock the window tells that by (milliseconds of a steady clock); for tests.
    void SetClockForTest(std::function<qint64()> nowMs) { nowMs_ = std::move(nowMs); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Loading, in this order.
    void SetUpWindow();
    void BuildMenus();
    void CreateProgressPanel();
    void FillMethodList();
    void AttachDefaultButtons();
    void LoadHistories();
    void SetUpTabs();
    void LoadQueryParameters();
    // The query fields with their stored keys, in the order they are stored.
    std::array<std::pair<ql::TextSetting, QLineEdit*>, 4> QueryFields() const;

    // Closing.
    void SaveHistories();
    void SaveQueryParameters();

    // Commands.
    void OnTabShown(int currentTab);
    void ChooseXmlFile();
    // Makes a chosen (or dropped) backup the current file: page 2 shows it, the method list
    // takes the focus, its folder is remembered.
    void TakeXmlFile(const QString& path);
    // A drag of one existing local file is taken anywhere on the idle window; true when the
    // event was used up.
    bool HandleFileDrag(QEvent* event);
    void PickHistoryEntry(ql::HistoryList& history, QLineEdit* box);
    void OpenSettings();
    void CropSavedXMLFile();
    void OpenBackupFolder();
    // Stored as soon as the user changes them; loading the stored values does not call them.
    void StoreTextPostPictures(bool on);
    void StoreFetchProgress(bool on);
    void OpenReadMe();
    void ShowAboutBox();
    void ShowFormatMenu();
    void ShowFormatMenuAtButton();

    // Generating (on the runner's thread) and copying. A one-off format (useFormat) is this
    // run's only, as is its templateFile (for post_format::Template).
    void RunGeneration(bool useFormat, int32_t format, const std::string& templateFile = {});
    // The one-off "Template of my own...": asks for the template, then runs once with it.
    void RunWithChosenTemplate();
    void OnGenerationStatus(GenerationRunner::RunId id, bool showIt, const QString& text);
    void OnGenerationFinished(GenerationRunner::RunId id,
                              const std::shared_ptr<ql::GenerationResult>& result);
    void CancelGeneration();
    // The progress display's Cancel (also Esc while it is shown): stops a generation or a fetch.
    void CancelBusyWork();
    void EndGeneration();
    void CopyPost();

    // The preview below the post (ui/frm_main_preview.cpp).
    void SetUpPreview();
    void ShowPreview(bool on);
    void StoreShowPreview(bool on);
    // The last post generated again without what the user left out (a click in the preview).
    void GenerateWithoutLeftOut(const ql::LeftOutPictures& leftOut);
    // What a finished run gives the preview: the pictures of a new post, or, when the run for a
    // click did not finish, the marks taken back to those of the post shown.
    void ShowGenerationInPreview(ql::GenerationResult& result);
    // The post (or part) shown, rendered.
    void ShowPostInPreview();
    void FocusPreviewAfterLeaveOut();
    // A split post's part by its index: shown, with its place and item count, as what Copy copies.
    void ShowPart(size_t index);
    void ShowNextPart(int step); // +1 the next part, -1 the one before; nothing past either end

    // The four query fields, trimmed (and written back so), and checked: the host a plain host
    // name (asciiHost its IDNA form), start and count whole numbers where given. Nothing, after
    // the message and with the focus on the field at fault, when a field cannot be used.
    struct QueryRequest {
        std::string host;
        std::string asciiHost;
        std::string tag;
        std::optional<int32_t> start;
        std::optional<int32_t> count;
    };
    std::optional<QueryRequest> TakeQueryFields(bool withStartAndCount);

    // Fetching from the web API (on the fetch runner's thread).
    void GetXml();
    void SendFetch();
    void OnFetchReceived(FetchRunner::RunId id, qint64 receivedBytes);
    void OnFetchFinished(FetchRunner::RunId id, const std::shared_ptr<FetchOutcome>& outcome);
    void ReceiveXml(const QByteArray& body);
    void UseReceivedFile(const std::string& path, const std::string& beginning);
    void MakeReceivedCurrent(const std::string& path, std::string_view beginning);
    void CompressReceived(const std::string& path);
    void EditProxy();

    // Whole-blog fetches into the kept copies (on the blog fetch runner's thread).
    void GetWholeBlog();
    // Gets the stored API v2 key without waiting on the window's thread, then sends the fetch;
    // without a key the user is told where to enter it.
    void LoadApiKeyThenFetch();
    void SendBlogFetch();
    void OnBlogFetchProgress(BlogFetchRunner::RunId id, const BlogFetchProgress& progress);
    void OnBlogFetchFinished(BlogFetchRunner::RunId id, const std::shared_ptr<BlogFetchOutcome>& outcome);
    void EditApiKey();
    void ShowKeptBlogs();

    // Keys seen before the focused control does; true when the key press is used up.
    bool HandleWindowKey(QKeyEvent* event);
    bool HandleIdleKey(QKeyEvent* event);
    void PressDefaultButton();

    std::unique_ptr<Ui::frmMain> ui_;
    std::string dataFolder_;
    FormMarks formMarks_;
    ql::CropTool* cropTool_ = nullptr;
    ql::GenerationSettings settings_;

    ql::HistoryList hostNameHistory_;
    ql::HistoryList tagNameHistory_;
    ql::HistoryList searchForHistory_;
    ql::TabSet* tabs_ = nullptr;
    std::vector<ql::DefaultButtonSwitch*> defaultButtonSwitches_;
    ql::SelectAllOnFocus* selectAllOnFocus_ = nullptr;

    QString xmlFileName_;
    std::string generatedPostText_;
    std::vector<ql::PostPart> postParts_; // the last post's parts when it was split
    size_t currentPart_ = 0;
    bool isOnline_ = false;
    std::function<qint64()> nowMs_; // a steady clock in milliseconds
    qint64 idleSinceMs_ = -1;       // when busy work last ended; -1: never busy yet
    // A request to stop the running fetch; the fetch's thread reads it.
    std::shared_ptr<std::atomic<bool>> cancelTransfer_ = std::make_shared<std::atomic<bool>>(false);
    FetchRunner* fetchRunner_ = nullptr;
    FetchRunner::RunId currentFetch_ = 0; // 0 while no fetch runs
    BlogFetchRunner* blogFetchRunner_ = nullptr;
    BlogFetchRunner::RunId currentBlogFetch_ = 0; // 0 while no whole-blog fetch runs
    BlogFetchRequest blogRequest_;                // the last whole-blog fetch, for Retry
    std::string fetchTarget_;                     // built once per click; a retry sends it again

    GenerationRunner* runner_ = nullptr;
    GenerationRunner::RunId currentRun_ = 0; // 0 while no generation runs
    // A run that does not stop soon after Cancel (it may be deep in a parse) is left to finish
    // on its own, its result unwanted, and the window is idle again at once.
    QTimer* abandonTimer_ = nullptr;

    // The progress display: pnlProgress holds pnlProgressInner, which holds the status label and
    // the Cancel button.
    QWidget* pnlProgress_ = nullptr;
    QWidget* pnlProgressInner_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;

    // The post-format menu of Generate!, never in the menu bar.
    QMenu* mnuFormat_ = nullptr;
    std::array<QAction*, 6> mnuContext_{};   // at the positions of their post formats
    QAction* mnuTextPostPictures_ = nullptr; // Tools > Include pictures of text posts
    QAction* mnuFetchProgress_ = nullptr;    // Tools > Show progress while fetching
    QAction* mnuShowPreview_ = nullptr;      // Tools > Show preview

    ql::PreviewPane* preview_ = nullptr;
    QSplitter* postSplitter_ = nullptr; // the post box above the preview
    // The request of the post shown (without pictures left out), for the runs after a click in
    // the preview; none before the first generation.
    std::optional<ql::GenerationRequest> lastRequest_;
    std::optional<ql::GenerationRequest> pendingRequest_; // the Generate! running, until it succeeds
    ql::LeftOutPictures runLeftOut_;                      // what the run for a click leaves out
    bool leaveOutRun_ = false;                            // the run going is one for a click in the preview
    int32_t shownFormat_ = -1; // the markup of the post shown (a template's own), for the preview
};

} // namespace ql
