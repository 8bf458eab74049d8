#include "ui/widgets/pick_entry.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace ql {
namespace {

// How a blank of an entry is shown: a middle dot, in a colour between the text's and the
// background's.
constexpr QChar kBlankMark(0x00B7);
// Room left and right of an entry's text, in average character widths.
constexpr int kSideRoom = 1;

// The entry as one menu line: "&" is not a mnemonic, a tab does not start a shortcut column,
// line breaks do not break the line, and a long entry is shortened (in the menu only).
QString MenuText(const QString& entry, const QFontMetrics& metrics, int width) {
    QString line = entry;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : line) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    line = metrics.elidedText(line, Qt::ElideRight, width);
    return line.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QColor Between(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// Draws the entries of the pop-up left-aligned from its left edge (no room for check marks or
// icons), with their blanks made visible, so leading and trailing blanks can be told apart.
class EntryStyle final : public QProxyStyle {
  public:
    EntryStyle() : QProxyStyle(static_cast<QStyle*>(nullptr)) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Normal) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The item's background and highlight as the style draws them, without its text.
        QStyleOptionMenuItem background = *item;
        background.text.clear();
        QProxyStyle::drawControl(element, &background, painter, widget);

        QString text = item->text;
        text.replace(QLatin1String("&&"), QLatin1String("&"));
        const bool selected = item->state & State_Selected;
        const bool enabled = item->state & State_Enabled;
        const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
        const QColor textColour =
            item->palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor blankColour =
            Between(textColour, item->palette.color(group, selected ? QPalette::Highlight : QPalette::Base));

        const QFontMetrics metrics(item->font);
        int x = item->rect.left() + kSideRoom * metrics.averageCharWidth();
        const int baseline =
            item->rect.top() + (item->rect.height() - metrics.height()) / 2 + metrics.ascent();
        painter->save();
        painter->setFont(item->font);
        painter->setClipRect(item->rect);
        // Only entries show their blanks; the line of an empty history is plain text.
        for (const QChar c : text) {
            const bool blank = enabled && c == QLatin1Char(' ');
            const QString shown = blank ? QString(kBlankMark) : QString(c);
            painter->setPen(blank ? blankColour : textColour);
            painter->drawText(QPoint(x, baseline), shown);
            // A blank keeps a blank's width, whatever the dot's is.
            x += metrics.horizontalAdvance(QString(c));
        }
        painter->restore();
    }
};

} // namespace

QMenu* PickEntry(const HistoryList& history, QLineEdit* box) {
    auto* menu = new QMenu(box);
    menu->setObjectName(QLatin1String(kHistoryPopupName));
    auto* style = new EntryStyle;
    style->setParent(menu);
    menu->setStyle(style);
    // As wide as its field, just below it.
    menu->setFixedWidth(box->width());
    // QMenu closes itself (close(), so this deletes it later) before it reports the chosen
    // action, and a deferred deletion waits until the report is over.
    menu->setAttribute(Qt::WA_DeleteOnClose);

    if (history.Entries().empty()) {
        menu->addAction(QStringLiteral("No entries yet"))->setEnabled(false);
    } else {
        const QFontMetrics metrics(menu->font());
        const int width = box->width() - (2 * kSideRoom + 1) * metrics.averageCharWidth();
        for (const std::string& entry : history.Entries()) {
            const QString text = QString::fromStdString(entry);
            menu->addAction(MenuText(text, metrics, width))->setData(text);
        }
    }

    QObject::connect(menu, &QMenu::triggered, box, [box](QAction* action) {
        const QVariant text = action->data();
        if (!text.isValid())
            return;
        box->setText(text.toString());
        box->setFocus(Qt::OtherFocusReason);
    });

    menu->popup(box->mapToGlobal(QPoint(0, box->height())));
    // Enter at once takes the newest entry.
    if (!history.Entries().empty())
        menu->setActiveAction(menu->actions().constFirst());
    return menu;
}

} // namespace ql
