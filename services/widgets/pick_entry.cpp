#include "pick_entry.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>

namespace ql {
namespace {

// Menu items show about this many average characters of an entry; the rest is elided.
constexpr int kShownCharacters = 60;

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

} // namespace

QMenu* PickEntry(const HistoryList& history, QLineEdit* box) {
    auto* menu = new QMenu(box);
    menu->setObjectName(QLatin1String(kHistoryPopupName));
    // QMenu closes itself (close(), so this deletes it later) before it reports the chosen
    // action, and a deferred deletion waits until the report is over.
    menu->setAttribute(Qt::WA_DeleteOnClose);

    if (history.Entries().empty()) {
        menu->addAction(QStringLiteral("No entries yet"))->setEnabled(false);
    } else {
        const QFontMetrics metrics(menu->font());
        const int width = qMax(box->width(), metrics.averageCharWidth() * kShownCharacters);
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
