#pragma once

#include <QWidget>

namespace ql {

// An etched horizontal separator: always 4 pixels high, a button-shadow row over a
// 3D-highlight row across the full width, on the button-face background.
class ucHorizontalLine final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kHeight = 4;

    explicit ucHorizontalLine(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace ql
