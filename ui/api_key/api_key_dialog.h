#pragma once

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class frmApiKey;
}

namespace ql {

// The modal dialog in which the user gives the OAuth consumer key of the application they
// registered with Tumblr, which fetches through API v2 need. It says where to register one; OK
// checks the key (blanks around it are dropped; an empty one, one with control characters or
// one longer than 200 characters is reported, and the dialog stays open) and stores it; Remove
// key removes the stored key; Cancel, Esc and the close box change nothing. OK with the field
// untouched changes nothing either.
//
// The key is read from and written to the keyring without blocking: the field (a password
// field) fills in when the keyring answers, and OK closes once the keyring has taken the key
// (or has not answered in time; the key is then kept in memory for this run, and the dialog
// says so).
//
// Meant to be opened window-modal with open() and deleted on close (OpenApiKeyDialog).
class ApiKeyDialog final : public QDialog {
    Q_OBJECT

  public:
    explicit ApiKeyDialog(QWidget* owner);
    ~ApiKeyDialog() override;

    // While the key is being stored the dialog stays open (Esc and the close box wait).
    void done(int result) override;

  private:
    void ReadStoredKey();
    void Save();
    void Remove();
    void StartSaving(const std::string& key);
    void FinishSave(bool keptInMemoryOnly);

    std::unique_ptr<Ui::frmApiKey> ui_;
    bool saving_ = false;
};

// Opens the dialog window-modal over owner; it deletes itself when it closes.
ApiKeyDialog* OpenApiKeyDialog(QWidget* owner);

} // namespace ql
