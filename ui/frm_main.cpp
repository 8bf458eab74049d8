/*
 * Builds the main window, restores what was stored on the last run, and stores it again when the
 * window closes. The constructor makes the widgets first and fills them from the settings store
 * last. A saved backup, whether picked in a dialog or restored at the start, ends in UseXML, which
 * sets the current file xmlFileName_. isOnline_ marks busy work: closeEvent then refuses to close,
 * and nothing is saved until a close request finds the window idle.
 */
#include "ui/frm_main.h"

#include "ui/frm_settings.h"
#include "ui_frm_main.h"

#include "crop/crop_tool.h"
#include "engine/method_catalogue.h"
#include "services/app_info.h"
#include "services/histories/history_list.h"
#include "services/settings_store/settings_store.h"
#include "services/support/paths.h"
#include "settings/settings.h"
#include "ui/widgets/about_box.h"
#include "ui/widgets/default_button_switch.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/pick_entry.h"
#include "ui/widgets/read_me.h"
#include "ui/widgets/tab_set.h"
#include "ui/widgets/xml_file_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>

#include <chrono>
#include <filesystem>

namespace ql {

namespace {

namespace keys = ql::settings_keys;

// These names are joined to the data folder given to the constructor. Under a changed name, the
// entries already saved would no longer be found.
constexpr const char* kHostNameHistoryFile = "Host Name History.DAT";
constexpr const char* kTagNameHistoryFile = "Tag Name History.DAT";
constexpr const char* kSearchForHistoryFile = "Search For History.DAT";

constexpr const char* kDedication =
    "For everyone who keeps a blog of pictures they love, one post at a time.";

std::string ToStd(const QString& text) {
    // The result is UTF-8, the encoding that QString::fromStdString expects when the stored texts
    // are loaded again.
    return text.toStdString();
}

} // namespace

// The order of the calls matters. LoadQueryParameters uses tabs_, the menu actions and runner_
// without checking them, and compares the stored method with the length of the filled list, so it
// has to stay last.
frmMain::frmMain(std::string dataFolder, FormMarks formMarks, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::frmMain>()), dataFolder_(std::move(dataFolder)),
      formMarks_(std::move(formMarks)), nowMs_([] {
          // A steady clock never jumps when the system time is changed, so the time since busy
          // work ended stays right.
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
      }) {
    ui_->setupUi(this);
    SetUpWindow();
    SetUpPreview();
    BuildMenus();
    CreateProgressPanel();
    FillMethodList();
    AttachDefaultButtons();
    LoadHistories();
    SetUpTabs();
    if (formMarks_.markForm)
        formMarks_.markForm(this);
    LoadQueryParameters();
}

frmMain::~frmMain() {
    // The switches watch the text boxes' focus; they go before the boxes, which hand their
    // focus on as they are destroyed.
    for (ql::DefaultButtonSwitch* buttonSwitch : defaultButtonSwitches_)
        delete buttonSwitch;
}

void frmMain::FillMethodList() {
    for (const std::string& method : ql::GetMethodList())
        ui_->cboGenerationMethod->addItem(QString::fromStdString(method));
    ui_->cboGenerationMethod->setCurrentIndex(0);
}

void frmMain::LoadHistories() {
    struct Binding {
        ql::HistoryList& history;
        const char* fileName;
    };
    // Each binding refers to the member itself, so Open and LoadEntries act on the window's own
    // lists. A list that fails to load shows its message and the loop goes on with the next.
    for (const Binding& binding :
         {Binding{hostNameHistory_, kHostNameHistoryFile}, Binding{tagNameHistory_, kTagNameHistoryFile},
          Binding{searchForHistory_, kSearchForHistoryFile}}) {
        binding.history.Open(binding.fileName, dataFolder_);
        if (ql::Status loaded = binding.history.LoadEntries(); !loaded)
            MessageBox::ShowFailure(this, "Can't read input history.", loaded.ErrorText());
    }
}

void frmMain::SaveHistories() {
    for (const ql::HistoryList* history : {&hostNameHistory_, &tagNameHistory_, &searchForHistory_}) {
        if (ql::Status saved = history->SaveEntries(); !saved)
            MessageBox::ShowFailure(this, "Can't save input history.", saved.ErrorText());
    }
}

void frmMain::SetUpTabs() {
    tabs_ = new ql::TabSet(this);
    // Connected before the first ShowTab, so that OnTabShown also hears of the page shown at the
    // start. Page numbers count from 1.
    connect(tabs_, &ql::TabSet::TabShown, this, &frmMain::OnTabShown);
    tabs_->AddTab(ui_->cntSettings_0);
    tabs_->AddTab(ui_->cntSettings_1);
    tabs_->ShowTab(1);
}

// Loading and saving both walk this one table, so a field can't be read under one key and written
// under another.
std::array<std::pair<ql::TextSetting, QLineEdit*>, 4> frmMain::QueryFields() const {
    return {{{keys::kHostName, ui_->txtHostName},
             {keys::kTagName, ui_->txtTagName},
             {keys::kStartFrom, ui_->txtStartFrom},
             {keys::kNumRead, ui_->txtNumRead}}};
}

void frmMain::LoadQueryParameters() {
    if (ql::Status loaded = ql::LoadSettings(settings_); !loaded)
        MessageBox::ShowFailure(this, "Can't read the settings; the window goes on with what was read.",
                                loaded.ErrorText());

    ql::SettingsStore store;
    for (const auto& [setting, box] : QueryFields())
        box->setText(QString::fromStdString(store.GetText(setting)));

    // A stored value that cannot be read or selected keeps the defaults, method 0 and page 1,
    // without a message: the window works as on a first run.
    const ql::Result<int32_t> storedMethod = store.ReadNumber(keys::kGenerationMethod);
    // The stored number is a position in the method list. With 5 methods, 0 to 4 are accepted,
    // while 7 or -1 becomes 0; passed on unchecked, such an index would leave the box with no
    // method selected.
    int32_t method = storedMethod ? storedMethod.Value() : keys::kGenerationMethod.defaultValue;
    if (method < 0 || method >= ui_->cboGenerationMethod->count())
        method = 0;
    ui_->cboGenerationMethod->setCurrentIndex(method);
    if (const ql::Result<int32_t> api = store.ReadNumber(keys::kBlogApi);
        api && (api.Value() == 0 || api.Value() == 1))
        ui_->cboBlogApi->setCurrentIndex(api.Value());

    if (const ql::Result<int32_t> tab = store.ReadNumber(keys::kCurrentTab))
        tabs_->ShowTab(tab.Value());
    // The backup chosen last is current again while it is still there.
    const std::string chosen = store.GetText(keys::kCurrentXmlFile);
    // With an error code, exists() returns false instead of throwing when the path can't be
    // examined, so such a file is treated as gone.
    std::error_code missing;
    if (!chosen.empty() && std::filesystem::exists(chosen, missing)) {
        const QString path = QString::fromStdString(chosen);
        ui_->txtXMLFileName->setText(path);
        ui_->txtXMLFileName->setCursorPosition(int(path.size()));
        // UseXML is called directly, not through TakeXmlFile, which would switch to page 2 and
        // undo the stored tab just shown.
        UseXML({}, path);
    }
    const ql::Result<int32_t> pictures = store.ReadNumber(keys::kTextPostPictures);
    mnuTextPostPictures_->setChecked(pictures && pictures.Value() != 0);
    const ql::Result<int32_t> fetchProgress = store.ReadNumber(keys::kFetchProgress);
    mnuFetchProgress_->setChecked(fetchProgress && fetchProgress.Value() != 0);
    // Shown unless the user hid it.
    const ql::Result<int32_t> showPreview = store.ReadNumber(keys::kShowPreview);
    // A failed read counts as shown here, whereas for the two options above it counts as off.
    const bool previewShown = !showPreview || showPreview.Value() != 0;
    mnuShowPreview_->setChecked(previewShown);
    ShowPreview(previewShown);
}

void frmMain::SaveQueryParameters() {
    // Every step runs, whatever failed before it; the first failure is reported.
    std::string firstError;
    // The argument is evaluated before the call, so the step has run even when an earlier error is
    // already held. An empty firstError means success at the end, so a failure without text needs
    // the substitute words or it would go unreported.
    auto keep = [&firstError](const ql::Status& done) {
        if (!done && firstError.empty())
            firstError = done.ErrorText().empty() ? "Unknown failure." : done.ErrorText();
    };
    keep(ql::SaveSettings(settings_));
    ql::SettingsStore store;
    for (const auto& [setting, box] : QueryFields())
        keep(store.SetText(setting, ToStd(box->text())));
    // The position is stored, not the name: reordering the method list would make an old setting
    // select another method.
    keep(store.SetNumber(keys::kGenerationMethod, ui_->cboGenerationMethod->currentIndex()));
    keep(store.SetNumber(keys::kCurrentTab, tabs_->CurrentTab()));
    keep(store.SetNumber(keys::kBlogApi, ui_->cboBlogApi->currentIndex()));
    // A chosen backup is remembered; the received XML is not, as the next fetch replaces it.
    const bool chosen = !xmlFileName_.isEmpty() && xmlFileName_ == ui_->txtXMLFileName->text();
    // When the box shows something other than the current file, an empty text overwrites the
    // earlier path, and the next start restores no backup.
    keep(store.SetText(keys::kCurrentXmlFile, chosen ? ToStd(xmlFileName_) : std::string()));
    keep(store.Sync());
    if (!firstError.empty())
        MessageBox::ShowFailure(this, "Can't save settings.", firstError);
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (isOnline_) {
        // A busy window stays open; a running fetch is asked to stop.
        cancelTransfer_->store(true);
        // The stop is only requested, not waited for, so the window has to be closed again once it
        // is idle.
        event->ignore();
        return;
    }
    // Failures in either save are shown but don't hold the window open.
    SaveHistories();
    SaveQueryParameters();
    // The callback is emptied before it is called, so a second close event can't report the window
    // gone twice.
    if (formMarks_.unmarkForm)
        std::exchange(formMarks_.unmarkForm, nullptr)(this);
    event->accept();
}

void frmMain::OnTabShown(int currentTab) {
    if (currentTab == 1)
        ui_->txtHostName->setFocus(Qt::OtherFocusReason);
    else if (currentTab == 2)
        ui_->txtXMLFileName->setFocus(Qt::OtherFocusReason);
}

void frmMain::ChooseXmlFile() {
    // The choice becomes the remembered folder as the window takes the file.
    const QString path = ql::AskForXmlFileToOpen(this, "Choose XML file", ql::kBackupFileFilter);
    if (!path.isEmpty())
        TakeXmlFile(path);
}

void frmMain::OpenBackupFolder() {
    const QString path = ql::AskForBackupFolder(this, "Open backup folder");
    if (!path.isEmpty())
        TakeXmlFile(path);
}

namespace {

// A checked entry of the Tools menu, stored at once.
void StoreToolsOption(QWidget* window, const NumberSetting& setting, bool on) {
    ql::SettingsStore store;
    // Sync runs only after the value was set, so the message shows the error of the step that
    // failed first.
    ql::Status saved = store.SetNumber(setting, on ? 1 : 0);
    if (saved)
        saved = store.Sync();
    if (!saved)
        MessageBox::ShowFailure(window, "Can't save settings.", saved.ErrorText());
}

} // namespace

void frmMain::StoreTextPostPictures(bool on) {
    StoreToolsOption(this, keys::kTextPostPictures, on);
}

void frmMain::StoreFetchProgress(bool on) {
    StoreToolsOption(this, keys::kFetchProgress, on);
}

void frmMain::StoreShowPreview(bool on) {
    StoreToolsOption(this, keys::kShowPreview, on);
}

void frmMain::TakeXmlFile(const QString& path) {
    // The page comes first because showing it can move the focus to the file name box through
    // OnTabShown; the later setFocus then leaves it on the method list.
    tabs_->ShowTab(2);
    ui_->txtXMLFileName->setText(path);
    ui_->txtXMLFileName->deselect();
    ui_->txtXMLFileName->setCursorPosition(int(path.size()));
    ui_->cboGenerationMethod->setFocus(Qt::OtherFocusReason);

    ql::RememberXmlFolder(this, path);
    UseXML({}, path);
}

void frmMain::UseXML(const QByteArray& xmlText, const QString& fileName) {
    // Equal emptiness catches both misuses: neither given (true == true) and both given (false ==
    // false).
    if (xmlText.isEmpty() == fileName.isEmpty()) {
        ql::MessageBox::Show(this, {"Something nasty happens!", ql::MessageStyle::CriticalOk, {}});
        return;
    }
    if (!fileName.isEmpty()) {
        // Taking the current file again keeps the runner's index; only another path drops it.
        if (fileName != xmlFileName_)
            runner_->DropIndex();
        xmlFileName_ = fileName;
        // The box would otherwise still show a received answer that is no longer the current XML.
        ui_->txtReceivedXML->clear();
    } else {
        ReceiveXml(xmlText);
    }
}

void frmMain::PickHistoryEntry(ql::HistoryList& history, QLineEdit* box) {
    ql::PickEntry(history, box);
}

void frmMain::CropSavedXMLFile() {
    // Made at the first use and then kept, so the two connections exist once; connecting on each
    // call would repeat SetIsOnline for every signal.
    if (!cropTool_) {
        cropTool_ = new ql::CropTool(this);
        // The window is busy while the crop itself runs, as during a generation.
        connect(cropTool_, &ql::CropTool::workStarted, this, [this] { SetIsOnline(true); });
        connect(cropTool_, &ql::CropTool::workFinished, this, [this] { SetIsOnline(false); });
    }
    cropTool_->CropSavedXMLFile();
}

void frmMain::OpenSettings() {
    // open() returns at once, so the dialog must outlive this call: it is on the heap and deletes
    // itself when closed.
    auto* dialog = new frmSettings(settings_, dataFolder_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void frmMain::OpenReadMe() {
    // The callback can run after this method has returned, when the window may be destroyed; the
    // QPointer is then null and no message is shown. A failure known at once comes back as the
    // return value instead.
    const QPointer<frmMain> window(this);
    const auto failedLater = [window](const ql::Status& failed) {
        if (window)
            ql::MessageBox::Show(window, {failed.ErrorText(), ql::MessageStyle::CriticalOk, {}});
    };
    if (ql::Status opened = ql::OpenReadMeFile(failedLater); !opened)
        ql::MessageBox::Show(this, {opened.ErrorText(), ql::MessageStyle::CriticalOk, {}});
}

void frmMain::ShowAboutBox() {
    ql::ShowAbout(this, kDedication);
}

} // namespace ql
