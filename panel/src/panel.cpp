#include "panel.h"

#include "host_codes.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <limits>
#include <optional>

namespace framewick {

namespace {

constexpr std::int32_t kDefaultBorderStyle = pbs3DRaised;
constexpr std::int16_t kDefaultMousePointer = 0;
constexpr int kTwipsPerInch = 1440;

// The stored colours, in reading and writing order, with their defaults.
struct ColorKey {
    const char* name;
    OLE_COLOR PanelLook::*field;
    OLE_COLOR defaultValue;
};

constexpr ColorKey kColorKeys[] = {
    {"BackColor", &PanelLook::backColor, SystemColor(kSysButtonFace)},
    {"AmbientBackColor", &PanelLook::ambientBackColor, SystemColor(kSysButtonFace)},
    {"FlatShadowColor", &PanelLook::flatShadowColor, SystemColor(kSysWindowFrame)},
    {"FlatFrameColor", &PanelLook::flatFrameColor, SystemColor(kSysWindowFrame)},
    {"Light3DColor", &PanelLook::light3DColor, SystemColor(kSys3DLight)},
    {"Highlight3DColor", &PanelLook::highlight3DColor, SystemColor(kSys3DHighlight)},
    {"Shadow3DColor", &PanelLook::shadow3DColor, SystemColor(kSysButtonShadow)},
    {"DarkShadow3DColor", &PanelLook::darkShadow3DColor, SystemColor(kSys3DDarkShadow)},
};

constexpr OLE_COLOR DefaultColor(OLE_COLOR PanelLook::*field) {
    for (const ColorKey& key : kColorKeys) {
        if (key.field == field)
            return key.defaultValue;
    }
    return 0;
}

// A stored number as a 32-bit signed value; nothing for a value of another type or beyond 32 bits.
std::optional<std::int32_t> StoredInt32(const QVariant& value) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

// A stored colour: any 32-bit pattern, whether it was kept signed or unsigned.
std::optional<OLE_COLOR> StoredColor(const QVariant& value) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<OLE_COLOR>(number);
}

// A stored picture; no value at all means no picture.
std::optional<QPixmap> StoredPicture(const QVariant& value) {
    if (!value.isValid())
        return QPixmap();
    if (value.metaType() == QMetaType::fromType<QPixmap>())
        return value.value<QPixmap>();
    if (value.metaType() == QMetaType::fromType<QImage>())
        return QPixmap::fromImage(value.value<QImage>());
    return std::nullopt;
}

float EventX(const QMouseEvent* event) {
    return static_cast<float>(event->position().x());
}
float EventY(const QMouseEvent* event) {
    return static_cast<float>(event->position().y());
}

} // namespace

Panel::Panel(QWidget* parent) : QWidget(parent) {
    // Every paint covers the whole surface, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Pointer movements are reported without a button held, too.
    setMouseTracking(true);
}

PanelBorderStyle_Const Panel::borderStyle() const {
    return static_cast<PanelBorderStyle_Const>(look_.borderStyle);
}

ControlError Panel::setBorderStyle(std::int32_t value) {
    if (value < pbsNone || value > pbs3DRaised)
        return ControlError::InvalidPropertyValue;
    look_.borderStyle = value;
    emit propertyChanged(QStringLiteral("BorderStyle"));
    if (!loading_)
        Refresh();
    return ControlError::None;
}

void Panel::putColor(OLE_COLOR PanelLook::*field, OLE_COLOR value, const char* name) {
    look_.*field = value;
    emit propertyChanged(QString::fromLatin1(name));
    if (!loading_)
        Refresh();
}

void Panel::setBackColor(OLE_COLOR value) {
    putColor(&PanelLook::backColor, value, "BackColor");
}
void Panel::setAmbientBackColor(OLE_COLOR value) {
    putColor(&PanelLook::ambientBackColor, value, "AmbientBackColor");
}
void Panel::setFlatShadowColor(OLE_COLOR value) {
    putColor(&PanelLook::flatShadowColor, value, "FlatShadowColor");
}
void Panel::setFlatFrameColor(OLE_COLOR value) {
    putColor(&PanelLook::flatFrameColor, value, "FlatFrameColor");
}
void Panel::setLight3DColor(OLE_COLOR value) {
    putColor(&PanelLook::light3DColor, value, "Light3DColor");
}
void Panel::setHighlight3DColor(OLE_COLOR value) {
    putColor(&PanelLook::highlight3DColor, value, "Highlight3DColor");
}
void Panel::setShadow3DColor(OLE_COLOR value) {
    putColor(&PanelLook::shadow3DColor, value, "Shadow3DColor");
}
void Panel::setDarkShadow3DColor(OLE_COLOR value) {
    putColor(&PanelLook::darkShadow3DColor, value, "DarkShadow3DColor");
}

void Panel::setMouseIcon(const QPixmap& icon) {
    mouseIcon_ = icon;
    applyPointer();
    emit propertyChanged(QStringLiteral("MouseIcon"));
}

ControlError Panel::setMousePointer(std::int32_t value) {
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        return ControlError::Overflow;
    mousePointer_ = static_cast<std::int16_t>(value);
    applyPointer();
    emit propertyChanged(QStringLiteral("MousePointer"));
    return ControlError::None;
}

void Panel::applyPointer() {
    if (const auto cursor = CursorForPointerCode(mousePointer_, mouseIcon_))
        setCursor(*cursor);
    else
        unsetCursor();
}

void Panel::Refresh() {
    repaint();
}

void Panel::InitProperties() {
    loading_ = true;
    setBorderStyle(kDefaultBorderStyle);
    setBackColor(DefaultColor(&PanelLook::backColor));
    setAmbientBackColor(DefaultColor(&PanelLook::ambientBackColor));
    setFlatFrameColor(DefaultColor(&PanelLook::flatFrameColor));
    setFlatShadowColor(DefaultColor(&PanelLook::flatShadowColor));
    setHighlight3DColor(DefaultColor(&PanelLook::highlight3DColor));
    setLight3DColor(DefaultColor(&PanelLook::light3DColor));
    setShadow3DColor(DefaultColor(&PanelLook::shadow3DColor));
    setDarkShadow3DColor(DefaultColor(&PanelLook::darkShadow3DColor));
    loading_ = false;
    Refresh();
}

void Panel::ReadProperties(const PropertyBag& bag) {
    // Each key stands alone: a value that cannot be taken is skipped and the property keeps
    // what it had (zero for a freshly created panel).
    loading_ = true;
    if (const auto style = StoredInt32(bag.readProperty(QStringLiteral("BorderStyle"), kDefaultBorderStyle)))
        setBorderStyle(*style);
    for (const ColorKey& key : kColorKeys) {
        if (const auto color = StoredColor(bag.readProperty(QString::fromLatin1(key.name), key.defaultValue)))
            putColor(key.field, *color, key.name);
    }
    if (const auto icon = StoredPicture(bag.readProperty(QStringLiteral("MouseIcon"), QVariant())))
        setMouseIcon(*icon);
    if (const auto pointer = StoredInt32(
            bag.readProperty(QStringLiteral("MousePointer"), QVariant::fromValue(kDefaultMousePointer))))
        setMousePointer(*pointer);
    loading_ = false;
    Refresh();
}

void Panel::WriteProperties(PropertyBag& bag) const {
    bag.writeProperty(QStringLiteral("BorderStyle"), look_.borderStyle, kDefaultBorderStyle);
    for (const ColorKey& key : kColorKeys)
        bag.writeProperty(QString::fromLatin1(key.name), QVariant::fromValue(look_.*key.field),
                          QVariant::fromValue(key.defaultValue));
    // No picture is stored as no value, which equals the default and is left out.
    bag.writeProperty(QStringLiteral("MouseIcon"), mouseIcon_.isNull() ? QVariant() : QVariant(mouseIcon_),
                      QVariant());
    bag.writeProperty(QStringLiteral("MousePointer"), QVariant::fromValue(mousePointer_),
                      QVariant::fromValue(kDefaultMousePointer));
}

QSize Panel::outerSizeInTwips() const {
    return {width() * kTwipsPerInch / logicalDpiX(), height() * kTwipsPerInch / logicalDpiY()};
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawPanel(painter, look_, palette(), size(), outerSizeInTwips());
}

void Panel::resizeEvent(QResizeEvent*) {
    Refresh();
}

void Panel::mousePressEvent(QMouseEvent* event) {
    clickPending_ = true;
    emit MouseDown(ButtonCode(event->button()), ShiftCode(event->modifiers()), EventX(event), EventY(event));
}

void Panel::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(ButtonCode(event->buttons()), ShiftCode(event->modifiers()), EventX(event), EventY(event));
}

void Panel::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseUp(ButtonCode(event->button()), ShiftCode(event->modifiers()), EventX(event), EventY(event));
    if (clickPending_ && rect().contains(event->position().toPoint()))
        emit Click();
    clickPending_ = false;
}

void Panel::mouseDoubleClickEvent(QMouseEvent*) {
    // The second press of a double click raises DblClick in place of MouseDown and Click.
    clickPending_ = false;
    emit DblClick();
}

} // namespace framewick

// moc cuts long string literals into pieces of a fixed number of bytes, so a piece of one of
// the Russian help texts in panel.h can end inside a UTF-8 character. The pieces join back into
// the right bytes, but clang warns about each piece on its own; the moc output is included here
// so that warning can be turned off for it alone.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winvalid-source-encoding"
#endif
#include "moc_panel.cpp"
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
