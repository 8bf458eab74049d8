#pragma once

#include <framewick/control_factory.h>

#include <QObject>

namespace framewick {

// The library's entry: creates its one control class, "Framewick.Panel", by name.
class FramewickPlugin final : public QObject, public ControlFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID FRAMEWICK_CONTROL_FACTORY_IID FILE "framewick.json")
    Q_INTERFACES(framewick::ControlFactory)

  public:
    QStringList classNames() const override;
    QWidget* createControl(const QString& className, QWidget* parent) override;
};

} // namespace framewick
