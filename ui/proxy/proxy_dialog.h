#pragma once

#include "services/http/proxy_config.h"

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class frmProxy;
}

namespace ql {

// The modal dialog in which the user chooses how requests reach the web: the system proxy
// (the default), no proxy, or a manual HTTP or SOCKS5 proxy with host, port, user name and
// password. It shows the configuration stored under name; OK checks the manual proxy's host
// and port (a bad value is reported and gets the focus, the dialog stays open), then stores
// the configuration under name and closes; Cancel, Esc and the close box change nothing.
//
// The password is read from and written to the keyring without blocking: the field fills in
// when the keyring answers, and OK closes once the keyring has taken the password (or has not
// answered in time; the password is then kept in memory for this run, and the dialog says so).
//
// Meant to be opened window-modal with open() and deleted on close.
class ProxyDialog final : public QDialog {
    Q_OBJECT

  public:
    ProxyDialog(std::string name, QWidget* owner);
    ~ProxyDialog() override;

    // While the password is being stored the dialog stays open (Esc and the close box wait).
    void done(int result) override;

  private:
    void ShowStored();
    void ReadStoredPassword();
    void EnableManualFields();
    void Save();
    bool ConfigFromFields(ProxyConfig& config);
    void FinishSave(bool keptInMemoryOnly);

    std::unique_ptr<Ui::frmProxy> ui_;
    std::string name_;
    ProxyConfig stored_;          // as stored when the dialog opened, without the password
    bool passwordKnown_ = false;  // the password field holds the stored password (or none is stored)
    std::string passwordReadKey_; // the keyring entry the shown password came from
    bool saving_ = false;
};

} // namespace ql
