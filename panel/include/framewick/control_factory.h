#pragma once

// What a control library plugin offers its host: widgets created by programmatic name.
// Header-only, so the host needs no link to the library. The plugin's metadata lists the
// names under "ClassNames", so a host can choose a library without loading it.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <QtPlugin>

namespace framewick {

class ControlFactory {
  public:
    virtual ~ControlFactory() = default;

    // The programmatic names this library creates, such as "Framewick.Panel".
    virtual QStringList classNames() const = 0;

    // A new control for className (matched without regard to case), or nullptr for a name
    // this library does not know. The control starts with zeroed properties: the container
    // follows with InitProperties or ReadProperties.
    virtual QWidget* createControl(const QString& className, QWidget* parent) = 0;
};

} // namespace framewick

#define FRAMEWICK_CONTROL_FACTORY_IID "org.fernhollow.ControlFactory/1.0"
Q_DECLARE_INTERFACE(framewick::ControlFactory, FRAMEWICK_CONTROL_FACTORY_IID)
