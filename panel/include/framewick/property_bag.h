#pragma once

// The named-value store through which a container saves and restores a control's properties.
// Header-only: the container implements it, the control only calls it.

#include <QString>
#include <QVariant>

namespace framewick {

class PropertyBag {
  public:
    virtual ~PropertyBag() = default;

    // The value stored under name (matched without regard to case), or defaultValue when none is.
    virtual QVariant readProperty(const QString& name, const QVariant& defaultValue) const = 0;

    // Stores value under name; a value equal to defaultValue is left out.
    virtual void writeProperty(const QString& name, const QVariant& value, const QVariant& defaultValue) = 0;
};

} // namespace framewick
