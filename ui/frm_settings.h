#pragma once

#include "engine/generation_settings.h"
#include "services/histories/history_list.h"

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class frmSettings;
}

namespace ql {

// The dialog in which the user edits the generation settings and the size of the preview's
// thumbnail cache. OK checks that a chosen template file can be read (a message at the dialog
// says when not, and it stays open), then copies the dialog's values into settings and saves
// them; Cancel, Esc and the close box leave them as they were.
// The labels the user confirmed are kept in "Default MORE Label History.DAT" in the data
// folder, which is written whenever the dialog closes.
//
// Meant to be opened window-modal with open() and deleted on close; settings must outlive it.
class frmSettings final : public QDialog {
    Q_OBJECT

  public:
    frmSettings(ql::GenerationSettings& settings, const std::string& dataFolder, QWidget* owner);
    ~frmSettings() override;

    // Every way of closing ends here: the history is saved once, before the dialog hides.
    void done(int result) override;

  private:
    void LoadHistory(const std::string& dataFolder);
    void SaveHistoryOnce();
    void ShowSettings();
    // The template line and Browse... serve only the template format; the limit only a split.
    void EnableDependentControls();
    void BrowseForTemplate();
    void FillInPreset(int preset);
    // A preset no longer shown once the kind or the limit differ from it.
    void ForgetPresetIfChanged();
    // False, after the message, when OK must not close the dialog.
    bool CheckBeforeOk();
    void ApplyAndSave();

    std::unique_ptr<Ui::frmSettings> ui_;
    ql::GenerationSettings& settings_;
    ql::HistoryList defaultMoreLabelHistory_;
    bool historySaved_ = false;
};

} // namespace ql
