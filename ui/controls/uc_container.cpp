/*
 * Fills the container's whole area with the palette's button colour.
 */
#include "ui/controls/uc_container.h"

namespace ql {

ucContainer::ucContainer(QWidget* parent) : QWidget(parent) {
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

} // namespace ql
