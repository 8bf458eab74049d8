#pragma once

// A Panel created by name through the component registry, as the program creates it: the test
// binary does not link Framewick. The panel sits on a shown host window with a palette whose
// roles all have distinct colours, and its paints are counted.

#include "ui/registry/component_registry.h"
#include <framewick/ole_color.h>
#include <framewick/panel_interface.h>

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

namespace paneltest {

constexpr framewick::OLE_COLOR Rgb(int r, int g, int b) {
    return framewick::OLE_COLOR(r) | framewick::OLE_COLOR(g) << 8 | framewick::OLE_COLOR(b) << 16;
}

// One colour per palette role the system colours map to, so a pixel tells which role painted it.
inline QPalette DistinctPalette() {
    QPalette palette;
    palette.setColor(QPalette::Button, QColor(0xC0, 0xC1, 0xC2));
    palette.setColor(QPalette::Light, QColor(0xFA, 0xFB, 0xFC));
    palette.setColor(QPalette::Midlight, QColor(0xE0, 0xE1, 0xE2));
    palette.setColor(QPalette::Dark, QColor(0x80, 0x81, 0x82));
    palette.setColor(QPalette::Shadow, QColor(0x10, 0x11, 0x12));
    palette.setColor(QPalette::Window, QColor(0xD0, 0xD1, 0xD2));
    return palette;
}

class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_ = std::make_unique<QWidget>();
        host_->setPalette(DistinctPalette());
        host_->resize(140, 90);
        const ql::Result<QWidget*> created =
            registry_.CreateControl(QStringLiteral("Framewick.Panel"), host_.get());
        ASSERT_TRUE(created) << created.ErrorText();
        widget = created.Value();
        panel = qobject_cast<framewick::PanelInterface*>(widget);
        ASSERT_NE(panel, nullptr);
        widget->setGeometry(0, 0, 100, 50);
        host_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
        QCoreApplication::processEvents();
        widget->installEventFilter(&counter_);
        counter_.paints = 0;
        notifications = std::make_unique<QSignalSpy>(widget, SIGNAL(propertyChanged(QString)));
    }

    int paints() const { return counter_.paints; }

    QStringList notifiedNames() const {
        QStringList names;
        for (const auto& arguments : *notifications)
            names.append(arguments.at(0).toString());
        return names;
    }

    // The panel's picture, painted into an image prefilled with a colour no test uses.
    QImage Render() const {
        QImage image(widget->size(), QImage::Format_RGB32);
        image.fill(QColor(1, 2, 3));
        widget->render(&image);
        return image;
    }

    QWidget* widget = nullptr;
    framewick::PanelInterface* panel = nullptr;
    std::unique_ptr<QSignalSpy> notifications;

  private:
    ql::ComponentRegistry registry_;
    std::unique_ptr<QWidget> host_;
    PaintCounter counter_;
};

} // namespace paneltest
