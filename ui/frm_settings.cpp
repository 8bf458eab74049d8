#include "ui/frm_settings.h"

#include "ui_frm_settings.h"

#include "settings/settings.h"
#include "ui/widgets/dialog_window.h"
#include "ui/widgets/focus_frame.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/pick_entry.h"
#include "ui/widgets/select_all_on_focus.h"
#include "ui/widgets/window_font.h"

#include <QIcon>

#include <cstdint>
#include <initializer_list>

namespace ql {

namespace {

constexpr const char* kHistoryFileName = "Default MORE Label History.DAT";

// Selects the item at a stored value's position; a value no item has selects the first.
void SelectPosition(QComboBox& list, int32_t value) {
    const int position = static_cast<int16_t>(value);
    list.setCurrentIndex(position >= 0 && position < list.count() ? position : 0);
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
    for (QLabel* label :
         {ui_->lblTag_0, ui_->lblTag_1, ui_->lblTag_2, ui_->lblTag_3, ui_->lblTag_4, ui_->lblTag_5})
        label->adjustSize();

    LoadHistory(dataFolder);
    ShowSettings();

    (new ql::SelectAllOnFocus(this))->Watch(ui_->txtDefaultMoreLabel);
    // The focused list or box shows a frame, as in the main window.
    auto* focusFrame = new ql::FocusFrame(this);
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui_->cboSearchWhere, ui_->cboPostFormat, ui_->cboLineBreaks, ui_->cboLinkToPostFormat,
             ui_->cboCopyPostAsFormat, ui_->txtDefaultMoreLabel})
        focusFrame->Watch(control);
    connect(ui_->cmdDefaultMoreLabelHistory, &QPushButton::clicked, this,
            [this] { ql::PickEntry(defaultMoreLabelHistory_, ui_->txtDefaultMoreLabel); });
    connect(ui_->cmdOk, &QPushButton::clicked, this, [this] {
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
}

void frmSettings::ApplyAndSave() {
    const std::string label = ui_->txtDefaultMoreLabel->text().toStdString();
    defaultMoreLabelHistory_.AddEntry(label);
    settings_.SearchWhere = ui_->cboSearchWhere->currentIndex();
    settings_.PostFormat = ui_->cboPostFormat->currentIndex();
    settings_.LineBreaks = ui_->cboLineBreaks->currentIndex();
    settings_.LinkToPostFormat = ui_->cboLinkToPostFormat->currentIndex();
    settings_.CopyPostAs = ui_->cboCopyPostAsFormat->currentIndex();
    settings_.DefaultMoreLabel = label;
    // The new values stay in use for this run even when they could not be stored.
    if (ql::Status saved = ql::SaveSettings(settings_); !saved)
        ql::MessageBox::ShowFailure(this, "Can't save settings.", saved.ErrorText());
}

} // namespace ql
