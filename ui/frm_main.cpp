#include "frm_main.h"

#include "frm_settings.h"
#include "ui_frm_main.h"

#include <app_info.h>
#include <crop_dialogs.h>
#include <crop_tool.h>
#include <histories/history_list.h>
#include <method_catalogue.h>
#include <settings.h>
#include <settings_store/settings_store.h>
#include <support/paths.h>
#include <widgets/about_box.h>
#include <widgets/default_button_switch.h>
#include <widgets/file_dialog.h>
#include <widgets/message_box.h>
#include <widgets/pick_entry.h>
#include <widgets/read_me.h>
#include <widgets/tab_set.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>

namespace {

constexpr const char* kHostNameKey = "Host Name";
constexpr const char* kTagNameKey = "Tag Name";
constexpr const char* kStartFromKey = "Start From";
constexpr const char* kNumReadKey = "Num Read";
constexpr const char* kGenerationMethodKey = "Generation Method";
constexpr const char* kCurrentTabKey = "Current Tab";
// Tools > Include pictures of text posts: 1 checked, 0 not.
constexpr const char* kTextPostPicturesKey = "Include Pictures Of Text Posts";

constexpr const char* kHostNameHistoryFile = "Host Name History.DAT";
constexpr const char* kTagNameHistoryFile = "Tag Name History.DAT";
constexpr const char* kSearchForHistoryFile = "Search For History.DAT";

constexpr const char* kDedication =
    "For everyone who keeps a blog of pictures they love, one post at a time.";

std::string ToStd(const QString& text) {
    return text.toStdString();
}

void ReportFailure(QWidget* parent, const std::string& lead, const std::string& reason) {
    ql::MessageBox::Show(parent, {ql::LeadAndReason(lead, reason), ql::MessageStyle::CriticalOk, {}});
}

} // namespace

frmMain::frmMain(std::string dataFolder, FormMarks formMarks, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::frmMain>()), dataFolder_(std::move(dataFolder)),
      formMarks_(std::move(formMarks)) {
    ui_->setupUi(this);
    SetUpWindow();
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
    ql::MessageBox::InstallAsMessageHandler(nullptr);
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
    for (const Binding& binding :
         {Binding{hostNameHistory_, kHostNameHistoryFile}, Binding{tagNameHistory_, kTagNameHistoryFile},
          Binding{searchForHistory_, kSearchForHistoryFile}}) {
        binding.history.Open(binding.fileName, dataFolder_);
        if (ql::Status loaded = binding.history.LoadEntries(); !loaded)
            ReportFailure(this, "Can't read input history.", loaded.ErrorText());
    }
}

void frmMain::SaveHistories() {
    for (const ql::HistoryList* history : {&hostNameHistory_, &tagNameHistory_, &searchForHistory_}) {
        if (ql::Status saved = history->SaveEntries(); !saved)
            ReportFailure(this, "Can't save input history.", saved.ErrorText());
    }
}

void frmMain::SetUpTabs() {
    tabs_ = new ql::TabSet(this);
    connect(tabs_, &ql::TabSet::TabShown, this, &frmMain::OnTabShown);
    tabs_->AddTab(ui_->cntSettings_0);
    tabs_->AddTab(ui_->cntSettings_1);
    tabs_->ShowTab(1);
}

std::array<std::pair<const char*, QLineEdit*>, 4> frmMain::QueryFields() const {
    return {{{kHostNameKey, ui_->txtHostName},
             {kTagNameKey, ui_->txtTagName},
             {kStartFromKey, ui_->txtStartFrom},
             {kNumReadKey, ui_->txtNumRead}}};
}

void frmMain::LoadQueryParameters() {
    if (ql::Status loaded = ql::LoadSettings(settings_); !loaded)
        ReportFailure(this, "Can't read the settings; the window goes on with what was read.",
                      loaded.ErrorText());

    ql::SettingsStore store;
    for (const auto& [key, box] : QueryFields())
        box->setText(QString::fromStdString(store.GetText(ql::kQueryParametersSection, key, "")));

    // A stored value that cannot be read or selected keeps the defaults, method 0 and page 1,
    // without a message: the window works as on a first run.
    const ql::Result<int32_t> storedMethod = store.ReadNumber(ql::kMainSection, kGenerationMethodKey, 0);
    int32_t method = storedMethod ? storedMethod.Value() : 0;
    if (method < 0 || method >= ui_->cboGenerationMethod->count())
        method = 0;
    ui_->cboGenerationMethod->setCurrentIndex(method);

    if (const ql::Result<int32_t> tab = store.ReadNumber(ql::kMainSection, kCurrentTabKey, 1))
        tabs_->ShowTab(tab.Value());
    const ql::Result<int32_t> pictures = store.ReadNumber(ql::kMainSection, kTextPostPicturesKey, 0);
    mnuTextPostPictures_->setChecked(pictures && pictures.Value() != 0);
}

void frmMain::SaveQueryParameters() {
    // Every step runs, whatever failed before it; the first failure is reported.
    std::string firstError;
    auto keep = [&firstError](const ql::Status& done) {
        if (!done && firstError.empty())
            firstError = done.ErrorText().empty() ? "Unknown failure." : done.ErrorText();
    };
    keep(ql::SaveSettings(settings_));
    ql::SettingsStore store;
    for (const auto& [key, box] : QueryFields())
        keep(store.SetText(ql::kQueryParametersSection, key, ToStd(box->text())));
    keep(store.SetNumber(ql::kMainSection, kGenerationMethodKey, ui_->cboGenerationMethod->currentIndex()));
    keep(store.SetNumber(ql::kMainSection, kCurrentTabKey, tabs_->CurrentTab()));
    keep(store.Sync());
    if (!firstError.empty())
        ReportFailure(this, "Can't save settings.", firstError);
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (isOnline_) {
        // A busy window stays open; a running fetch is asked to stop.
        cancelTransfer_->store(true);
        event->ignore();
        return;
    }
    SaveHistories();
    SaveQueryParameters();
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
    ql::SettingsStore store;
    ql::FileDialogOptions options;
    options.title = "Choose XML file";
    // v1 XML backups and API v2 JSON files; the content decides how a file is read.
    options.filter = "Tumblr backups (*.xml *.json);;All files (*)";
    options.initialFolder =
        QString::fromStdString(store.GetText(ql::kOfnPathsSection, ql::kLastOpenXmlDirectoryKey, ""));
    const QString path = ql::FileDialog::GetOpenFileName(this, options);
    if (!path.isEmpty())
        TakeXmlFile(path);
}

void frmMain::OpenBackupFolder() {
    ql::SettingsStore store;
    ql::FileDialogOptions options;
    options.title = "Open backup folder";
    options.initialFolder =
        QString::fromStdString(store.GetText(ql::kOfnPathsSection, ql::kLastOpenXmlDirectoryKey, ""));
    const QString path = ql::FileDialog::GetExistingFolder(this, options);
    if (!path.isEmpty())
        TakeXmlFile(path);
}

void frmMain::StoreTextPostPictures(bool on) {
    ql::SettingsStore store;
    ql::Status saved = store.SetNumber(ql::kMainSection, kTextPostPicturesKey, on ? 1 : 0);
    if (saved)
        saved = store.Sync();
    if (!saved)
        ReportFailure(this, "Can't save settings.", saved.ErrorText());
}

void frmMain::TakeXmlFile(const QString& path) {
    tabs_->ShowTab(2);
    ui_->txtXMLFileName->setText(path);
    ui_->txtXMLFileName->deselect();
    ui_->txtXMLFileName->setCursorPosition(int(path.size()));
    ui_->cboGenerationMethod->setFocus(Qt::OtherFocusReason);

    ql::RememberXmlFolder(this, path);
    UseXML({}, path);
}

void frmMain::UseXML(const QByteArray& xmlText, const QString& fileName) {
    if (xmlText.isEmpty() == fileName.isEmpty()) {
        ql::MessageBox::Show(this, {"Something nasty happens!", ql::MessageStyle::CriticalOk, {}});
        return;
    }
    if (!fileName.isEmpty()) {
        if (fileName != xmlFileName_)
            runner_->DropIndex();
        xmlFileName_ = fileName;
        ui_->txtReceivedXML->clear();
    } else {
        ReceiveXml(xmlText);
    }
}

void frmMain::PickHistoryEntry(ql::HistoryList& history, QLineEdit* box) {
    ql::PickEntry(history, box);
}

void frmMain::CropSavedXMLFile() {
    if (!cropTool_) {
        cropTool_ = new ql::CropTool(this);
        // The window is busy while the crop itself runs, as during a generation.
        connect(cropTool_, &ql::CropTool::workStarted, this, [this] { SetIsOnline(true); });
        connect(cropTool_, &ql::CropTool::workFinished, this, [this] { SetIsOnline(false); });
    }
    cropTool_->CropSavedXMLFile();
}

void frmMain::OpenSettings() {
    auto* dialog = new frmSettings(settings_, dataFolder_, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void frmMain::OpenReadMe() {
    if (ql::Status opened = ql::OpenReadMeFile(); !opened)
        ql::MessageBox::Show(this, {opened.ErrorText(), ql::MessageStyle::CriticalOk, {}});
}

void frmMain::ShowAboutBox() {
    ql::ShowAbout(this, kDedication);
}
