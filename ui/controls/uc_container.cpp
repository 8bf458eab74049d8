#include "ui/controls/uc_container.h"

ucContainer::ucContainer(QWidget* parent) : QWidget(parent) {
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}
