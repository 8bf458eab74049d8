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

// The dialog in which the user edits the six generation settings. OK copies the dialog's
// values into settings and saves them; Cancel, Esc and the close box leave them as they were.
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
    void ApplyAndSave();

    std::unique_ptr<Ui::frmSettings> ui_;
    ql::GenerationSettings& settings_;
    ql::HistoryList defaultMoreLabelHistory_;
    bool historySaved_ = false;
};

} // namespace ql
