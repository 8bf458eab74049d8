#pragma once

// The Panel control's public face as a container sees it, without linking Framewick: the
// container creates the widget through ControlFactory and reaches these members with
// qobject_cast<framewick::PanelInterface *>(widget).
//
// The same widget also carries, as Qt signals that a container connects by signature:
//   propertyChanged(QString)            after every put, with the property's name
//   Click(), DblClick()
//   MouseDown(int,int,float,float), MouseMove(int,int,float,float), MouseUp(int,int,float,float)
//       with (Button, Shift, X, Y)
// and the type library's facts as class info of its meta-object.

#include <framewick/ole_color.h>
#include <framewick/property_bag.h>

#include <QPixmap>
#include <QtPlugin>

#include <cstdint>

namespace framewick {

enum PanelBorderStyle_Const : std::int32_t {
    pbsNone = 0,
    pbsFlat = 1,
    pbsFlatShadow = 2,
    pbs3DInset = 3,
    pbs3DRaised = 4,
};

// Error numbers a put hands back to its caller.
enum class ControlError : std::int32_t {
    None = 0,
    Overflow = 6,               // a value that does not fit the property's type
    InvalidPropertyValue = 380, // a value outside the property's range
};

class PanelInterface {
  public:
    virtual ~PanelInterface() = default;

    virtual PanelBorderStyle_Const borderStyle() const = 0;
    // Fails with InvalidPropertyValue outside 0..4 and then changes and notifies nothing.
    virtual ControlError setBorderStyle(std::int32_t value) = 0;

    virtual OLE_COLOR backColor() const = 0;
    virtual void setBackColor(OLE_COLOR value) = 0;
    virtual OLE_COLOR ambientBackColor() const = 0;
    virtual void setAmbientBackColor(OLE_COLOR value) = 0;
    virtual OLE_COLOR flatShadowColor() const = 0;
    virtual void setFlatShadowColor(OLE_COLOR value) = 0;
    virtual OLE_COLOR flatFrameColor() const = 0;
    virtual void setFlatFrameColor(OLE_COLOR value) = 0;
    virtual OLE_COLOR light3DColor() const = 0;
    virtual void setLight3DColor(OLE_COLOR value) = 0;
    virtual OLE_COLOR highlight3DColor() const = 0;
    virtual void setHighlight3DColor(OLE_COLOR value) = 0;
    virtual OLE_COLOR shadow3DColor() const = 0;
    virtual void setShadow3DColor(OLE_COLOR value) = 0;
    virtual OLE_COLOR darkShadow3DColor() const = 0;
    virtual void setDarkShadow3DColor(OLE_COLOR value) = 0;

    // The picture shown as the pointer when MousePointer is 99 (custom); never repaints.
    virtual QPixmap mouseIcon() const = 0;
    virtual void setMouseIcon(const QPixmap& icon) = 0;
    // The 16-bit pointer code; a value outside 16 bits fails with Overflow. Never repaints.
    virtual std::int32_t mousePointer() const = 0;
    virtual ControlError setMousePointer(std::int32_t value) = 0;

    // Repaints the control at once.
    virtual void Refresh() = 0;

    // A new instance placed in a container: sets the defaults, then repaints once.
    virtual void InitProperties() = 0;
    // A stored instance loaded: reads every key (skipping values it cannot take), then repaints once.
    virtual void ReadProperties(const PropertyBag& bag) = 0;
    // The container saves: writes every key with its default.
    virtual void WriteProperties(PropertyBag& bag) const = 0;
};

} // namespace framewick

#define FRAMEWICK_PANEL_INTERFACE_IID "org.fernhollow.Framewick.Panel/1.0"
Q_DECLARE_INTERFACE(framewick::PanelInterface, FRAMEWICK_PANEL_INTERFACE_IID)
