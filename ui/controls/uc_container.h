#pragma once

#include <QWidget>

namespace ql {

// A plain borderless area on the button-face background that holds other controls;
// its children show, hide and move with it.
class ucContainer final : public QWidget {
    Q_OBJECT

  public:
    explicit ucContainer(QWidget* parent = nullptr);
};

} // namespace ql
