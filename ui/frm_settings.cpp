#include "ui/frm_settings.h"

#include "ui_frm_settings.h"

#include "services/settings_store/settings_store.h"
#include "settings/settings.h"
#include "ui/forum_split_presets.h"
#include "ui/widgets/dialog_window.h"
#include "ui/widgets/focus_frame.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/pick_entry.h"
#include "ui/widgets/select_all_on_focus.h"
#include "ui/widgets/template_file_dialog.h"
#include "ui/widgets/window_font.h"

#include <QFileInfo>
#include <QIcon>
#include <QSignalBlocker>

#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace ql {

namespace {

constexpr const char* kHistoryFileName = "Default MORE Label History.DAT";

// The split limit's range is the one the settings accept.
constexpr int kSplitLimitMaximum = 100000000;
// The thumbnail cache: none at all (0 keeps nothing on disk), at most a few gigabytes.
constexpr int kThumbnailCacheMinimumMB = 0;
constexpr int kThumbnailCacheMaximumMB = 10000;

// Selects the item at a stored value's position; a value no item has selects the first.
void SelectPosition(QComboBox& list, int32_t value) {
    const int position = static_cast<int16_t>(value);
    list.setCurrentIndex(position >= 0 && position < list.count() ? position : 0);
}

int32_t StoredThumbnailCacheMB() {
    // A value that cannot be read shows the default; the window reports the file at its start.
    const Result<int32_t> stored = SettingsStore().ReadNumber(settings_keys::kThumbnailCacheMB);
    return stored ? stored.Value() : settings_keys::kThumbnailCacheMB.defaultValue;
}

Status StoreThumbnailCacheMB(int32_t megabytes) {
    SettingsStore store;
    if (Status set = store.SetNumber(settings_keys::kThumbnailCacheMB, megabytes); !set)
        return set;
    return store.Sync();
}

} // namespace

frmSettings::frmSettings(ql::GenerationSettings& settings, const std::string& dataFolder, QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::frmSettings>()), settings_(settings) {
    ui_->setupUi(this);
    ql::SetUpDialogWindow(this);
    setWindowIcon(QIcon());
    setFont(ql::WindowFont());
    // A fixed size also takes the maximise button and the resize frame away.
    setFixedSize(size());
    // Not moved here: QDialog centres itself over its owner's window (over the screen when it
    // has none) as it first shows, when the window frame is known.
    ui_->shpBack->setBackgroundRole(QPalette::Button);
    // Labels fit their captions in whichever font the dialog got.
    for (QLabel* label : findChildren<QLabel*>())
        label->adjustSize();

    ui_->cboSplitPreset->addItem("Choose one to fill in its limit");
    for (const ForumSplitPreset& preset : kForumSplitPresets)
        ui_->cboSplitPreset->addItem(preset.shown);
    ui_->cboSplitPreset->setToolTip("Default limits: every forum can change its own.");
    ui_->spnSplitLimit->setRange(1, kSplitLimitMaximum);
    ui_->spnSplitLimit->setGroupSeparatorShown(true);
    ui_->spnThumbnailCache->setRange(kThumbnailCacheMinimumMB, kThumbnailCacheMaximumMB);
    ui_->spnThumbnailCache->setGroupSeparatorShown(true);
    ui_->spnThumbnailCache->setSuffix(" MB");
    ui_->spnThumbnailCache->setSpecialValueText("None kept on disk");
    ui_->spnThumbnailCache->setToolTip("Takes effect at the next start of the window.");

    LoadHistory(dataFolder);
    ShowSettings();

    auto* selectAll = new ql::SelectAllOnFocus(this);
    selectAll->Watch(ui_->txtDefaultMoreLabel);
    selectAll->Watch(ui_->txtPostTemplate);
    // The focused list or box shows a frame, as in the main window.
    auto* focusFrame = new ql::FocusFrame(this);
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui_->cboSearchWhere, ui_->cboPostFormat, ui_->txtPostTemplate, ui_->cboLineBreaks,
             ui_->cboLinkToPostFormat, ui_->cboCopyPostAsFormat, ui_->txtDefaultMoreLabel,
             ui_->cboPictureSize, ui_->cboSplitPost, ui_->spnSplitLimit, ui_->cboSplitPreset,
             ui_->spnThumbnailCache})
        focusFrame->Watch(control);
    connect(ui_->cmdDefaultMoreLabelHistory, &QPushButton::clicked, this,
            [this] { ql::PickEntry(defaultMoreLabelHistory_, ui_->txtDefaultMoreLabel); });
    connect(ui_->cboPostFormat, &QComboBox::currentIndexChanged, this, &frmSettings::EnableDependentControls);
    connect(ui_->cboSplitPost, &QComboBox::currentIndexChanged, this, [this] {
        EnableDependentControls();
        ForgetPresetIfChanged();
    });
    connect(ui_->spnSplitLimit, &QSpinBox::valueChanged, this, &frmSettings::ForgetPresetIfChanged);
    connect(ui_->cboSplitPreset, &QComboBox::activated, this, &frmSettings::FillInPreset);
    connect(ui_->cmdBrowseTemplate, &QPushButton::clicked, this, &frmSettings::BrowseForTemplate);
    connect(ui_->cmdOk, &QPushButton::clicked, this, [this] {
        if (!CheckBeforeOk())
            return;
        ApplyAndSave();
        accept();
    });
    connect(ui_->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

frmSettings::~frmSettings() = default;

void frmSettings::done(int result) {
    SaveHistoryOnce();
    QDialog::done(result);
}

void frmSettings::LoadHistory(const std::string& dataFolder) {
    defaultMoreLabelHistory_.Open(kHistoryFileName, dataFolder);
    if (ql::Status loaded = defaultMoreLabelHistory_.LoadEntries(); !loaded)
        ql::MessageBox::ShowFailure(parentWidget(), "Can't load the default MORE label history.",
                                    loaded.ErrorText());
}

void frmSettings::SaveHistoryOnce() {
    if (historySaved_)
        return;
    historySaved_ = true;
    if (ql::Status saved = defaultMoreLabelHistory_.SaveEntries(); !saved)
        ql::MessageBox::ShowFailure(this, "Can't save the default MORE label history.", saved.ErrorText());
}

void frmSettings::ShowSettings() {
    SelectPosition(*ui_->cboSearchWhere, settings_.SearchWhere);
    SelectPosition(*ui_->cboPostFormat, settings_.PostFormat);
    SelectPosition(*ui_->cboLineBreaks, settings_.LineBreaks);
    SelectPosition(*ui_->cboLinkToPostFormat, settings_.LinkToPostFormat);
    SelectPosition(*ui_->cboCopyPostAsFormat, settings_.CopyPostAs);
    ui_->txtDefaultMoreLabel->setText(QString::fromStdString(settings_.DefaultMoreLabel));
    ui_->txtPostTemplate->setText(QString::fromStdString(settings_.PostTemplateFile));
    SelectPosition(*ui_->cboPictureSize, settings_.PictureSize);
    SelectPosition(*ui_->cboSplitPost, settings_.SplitPost);
    ui_->spnSplitLimit->setValue(settings_.SplitLimit);
    ui_->cboSplitPreset->setCurrentIndex(0);
    ui_->spnThumbnailCache->setValue(StoredThumbnailCacheMB());
    EnableDependentControls();
}

void frmSettings::EnableDependentControls() {
    const bool byTemplate = ui_->cboPostFormat->currentIndex() == ql::post_format::Template;
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui_->lblTag_6, ui_->txtPostTemplate, ui_->cmdBrowseTemplate})
        control->setEnabled(byTemplate);
    const int split = ui_->cboSplitPost->currentIndex();
    ui_->lblTag_9->setEnabled(split != ql::split_post::None);
    ui_->spnSplitLimit->setEnabled(split != ql::split_post::None);
    ui_->spnSplitLimit->setSuffix(split == ql::split_post::Pictures ? " pictures a part"
                                                                    : " characters a part");
}

void frmSettings::BrowseForTemplate() {
    const QString chosen = ql::AskForTemplateFile(this, ui_->txtPostTemplate->text());
    if (!chosen.isEmpty())
        ui_->txtPostTemplate->setText(chosen);
}

void frmSettings::FillInPreset(int preset) {
    if (preset < 1 || preset > int(std::size(kForumSplitPresets)))
        return;
    const ForumSplitPreset& chosen = kForumSplitPresets[preset - 1];
    // The limit quietly, so that it does not forget the preset while the kind is still the old one.
    const QSignalBlocker quiet(ui_->spnSplitLimit);
    ui_->spnSplitLimit->setValue(chosen.splitLimit);
    ui_->cboSplitPost->setCurrentIndex(chosen.splitPost);
}

void frmSettings::ForgetPresetIfChanged() {
    const int preset = ui_->cboSplitPreset->currentIndex();
    if (preset < 1 || preset > int(std::size(kForumSplitPresets)))
        return;
    const ForumSplitPreset& shown = kForumSplitPresets[preset - 1];
    if (ui_->cboSplitPost->currentIndex() != shown.splitPost ||
        ui_->spnSplitLimit->value() != shown.splitLimit)
        ui_->cboSplitPreset->setCurrentIndex(0);
}

bool frmSettings::CheckBeforeOk() {
    if (ui_->cboPostFormat->currentIndex() != ql::post_format::Template)
        return true;
    const ql::Status usable = ql::CheckTemplateFile(ui_->txtPostTemplate->text());
    if (usable)
        return true;
    ql::MessageBox::ShowFailure(this, "Can't use the template file.", usable.ErrorText());
    ui_->txtPostTemplate->setFocus(Qt::OtherFocusReason);
    return false;
}

void frmSettings::ApplyAndSave() {
    const std::string label = ui_->txtDefaultMoreLabel->text().toStdString();
    defaultMoreLabelHistory_.AddEntry(label);
    // A number typed but not yet taken (no Enter, no focus change) counts as shown.
    ui_->spnSplitLimit->interpretText();
    ui_->spnThumbnailCache->interpretText();
    settings_.SearchWhere = ui_->cboSearchWhere->currentIndex();
    settings_.PostFormat = ui_->cboPostFormat->currentIndex();
    settings_.LineBreaks = ui_->cboLineBreaks->currentIndex();
    settings_.LinkToPostFormat = ui_->cboLinkToPostFormat->currentIndex();
    settings_.CopyPostAs = ui_->cboCopyPostAsFormat->currentIndex();
    settings_.DefaultMoreLabel = label;
    // Kept whatever the format, so that choosing the template format again finds it; a typed
    // relative name is made whole, since a batch run may start in another folder.
    const QString templateFile = ui_->txtPostTemplate->text();
    settings_.PostTemplateFile =
        templateFile.isEmpty() ? std::string() : QFileInfo(templateFile).absoluteFilePath().toStdString();
    settings_.PictureSize = ui_->cboPictureSize->currentIndex();
    settings_.SplitPost = ui_->cboSplitPost->currentIndex();
    settings_.SplitLimit = ui_->spnSplitLimit->value();
    // The new values stay in use for this run even when they could not be stored; one message
    // says so, however many of them failed.
    ql::Status saved = ql::SaveSettings(settings_);
    if (saved)
        saved = StoreThumbnailCacheMB(ui_->spnThumbnailCache->value());
    if (!saved)
        ql::MessageBox::ShowFailure(this, "Can't save settings.", saved.ErrorText());
}

} // namespace ql
