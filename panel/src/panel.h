#pragma once

#include "draw_panel.h"

#include <framewick/panel_interface.h>

#include <QWidget>

namespace framewick {

// The drawn panel: a plain, flat, flat-shadowed, inset or raised rectangle in the colours its
// container sets, holding the container's child controls. Every put notifies the container by
// name; puts of the style and colours repaint at once unless properties are being loaded.
class Panel final : public QWidget, public PanelInterface {
    Q_OBJECT
    Q_INTERFACES(framewick::PanelInterface)

    // The library's type facts, readable by a container at run time.
    Q_CLASSINFO("TypeLibrary", "Framewick")
    Q_CLASSINFO("TypeLibraryVersion", "1.0")
    Q_CLASSINFO("TypeLibraryHelpString", "Ombrelle - Panel control 1.00")
    Q_CLASSINFO("ProgrammaticName", "Framewick.Panel")
    Q_CLASSINFO("CoClass", "Panel")
    Q_CLASSINFO("CoClassHelpString", "Panel control")
    Q_CLASSINFO("DefaultInterface", "_Panel")
    Q_CLASSINFO("DefaultInterfaceHelpString", "Panel control")
    Q_CLASSINFO("EventInterface", "__Panel")
    Q_CLASSINFO("EventInterfaceHelpString", "Panel control")
    Q_CLASSINFO("Enumeration", "PanelBorderStyle_Const")
    Q_CLASSINFO("EnumerationHelpString", "Panel control")
    Q_CLASSINFO("BorderStyle.HelpString", "Устанавливает/возвращает цвет тип бордюрчика")
    Q_CLASSINFO("FlatShadowColor.HelpString", "Устанавливает/возвращает цвет плоской тени")
    Q_CLASSINFO("FlatFrameColor.HelpString", "Устанавливает/возвращает цвет плоской рамки")
    Q_CLASSINFO("Light3DColor.HelpString", "Устанавливает/возвращает цвет 3D светлого участка")
    Q_CLASSINFO("Highlight3DColor.HelpString", "Устанавливает/возвращает яркий цвет 3D светлого участка")
    Q_CLASSINFO("Shadow3DColor.HelpString", "Устанавливает/возвращает цвет 3D тени")
    Q_CLASSINFO("DarkShadow3DColor.HelpString", "Устанавливает/возвращает тёмный цвет 3D тени")

    // Writes through the property system cannot report an error: a refused value is dropped.
    // Containers that need the error use PanelInterface.
    Q_PROPERTY(qint32 BorderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(quint32 BackColor READ backColor WRITE setBackColor)
    Q_PROPERTY(quint32 AmbientBackColor READ ambientBackColor WRITE setAmbientBackColor)
    Q_PROPERTY(quint32 FlatShadowColor READ flatShadowColor WRITE setFlatShadowColor)
    Q_PROPERTY(quint32 FlatFrameColor READ flatFrameColor WRITE setFlatFrameColor)
    Q_PROPERTY(quint32 Light3DColor READ light3DColor WRITE setLight3DColor)
    Q_PROPERTY(quint32 Highlight3DColor READ highlight3DColor WRITE setHighlight3DColor)
    Q_PROPERTY(quint32 Shadow3DColor READ shadow3DColor WRITE setShadow3DColor)
    Q_PROPERTY(quint32 DarkShadow3DColor READ darkShadow3DColor WRITE setDarkShadow3DColor)
    Q_PROPERTY(QPixmap MouseIcon READ mouseIcon WRITE setMouseIcon)
    Q_PROPERTY(qint32 MousePointer READ mousePointer WRITE setMousePointer)

  public:
    explicit Panel(QWidget* parent = nullptr);

    PanelBorderStyle_Const borderStyle() const override;
    ControlError setBorderStyle(std::int32_t value) override;

    OLE_COLOR backColor() const override { return look_.backColor; }
    void setBackColor(OLE_COLOR value) override;
    OLE_COLOR ambientBackColor() const override { return look_.ambientBackColor; }
    void setAmbientBackColor(OLE_COLOR value) override;
    OLE_COLOR flatShadowColor() const override { return look_.flatShadowColor; }
    void setFlatShadowColor(OLE_COLOR value) override;
    OLE_COLOR flatFrameColor() const override { return look_.flatFrameColor; }
    void setFlatFrameColor(OLE_COLOR value) override;
    OLE_COLOR light3DColor() const override { return look_.light3DColor; }
    void setLight3DColor(OLE_COLOR value) override;
    OLE_COLOR highlight3DColor() const override { return look_.highlight3DColor; }
    void setHighlight3DColor(OLE_COLOR value) override;
    OLE_COLOR shadow3DColor() const override { return look_.shadow3DColor; }
    void setShadow3DColor(OLE_COLOR value) override;
    OLE_COLOR darkShadow3DColor() const override { return look_.darkShadow3DColor; }
    void setDarkShadow3DColor(OLE_COLOR value) override;

    QPixmap mouseIcon() const override { return mouseIcon_; }
    void setMouseIcon(const QPixmap& icon) override;
    std::int32_t mousePointer() const override { return mousePointer_; }
    ControlError setMousePointer(std::int32_t value) override;

    void InitProperties() override;
    void ReadProperties(const PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) const override;

  public slots:
    void Refresh() override;

  signals:
    void propertyChanged(const QString& name);
    void Click();
    void DblClick();
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void putColor(OLE_COLOR PanelLook::*field, OLE_COLOR value, const char* name);
    void applyPointer();
    QSize outerSizeInTwips() const;

    PanelLook look_; // style and colours, all zero until the container initialises them
    QPixmap mouseIcon_;
    std::int16_t mousePointer_ = 0;
    bool loading_ = false;      // true inside InitProperties and ReadProperties: puts do not repaint
    bool clickPending_ = false; // a press that a release inside the panel turns into Click
};

} // namespace framewick
