/*
 * Offers a host one control by name; the listing and the creation share one constant, so a listed
 * name can be created.
 */
#include "framewick_plugin.h"

#include "panel.h"

namespace framewick {

namespace {
const QString kPanelClassName = QStringLiteral("Framewick.Panel");
}

QStringList FramewickPlugin::classNames() const {
    return {kPanelClassName};
}

QWidget* FramewickPlugin::createControl(const QString& className, QWidget* parent) {
    if (className.compare(kPanelClassName, Qt::CaseInsensitive) == 0)
        return new Panel(parent);
    return nullptr;
}

} // namespace framewick
