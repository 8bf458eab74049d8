#include "clipboard_writer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace ql {
namespace {

// Hands data to the clipboard in one change, then reads back what the clipboard holds: where
// another program keeps the clipboard (X11, Windows), taking it can fail quietly.
bool PutOnClipboard(const QString& text, const QString* html, QString& error) {
    if (!qGuiApp) {
        error = QStringLiteral("There is no clipboard without a window system.");
        return false;
    }
    auto* data = new QMimeData;
    data->setText(text);
    if (html)
        data->setHtml(*html);
    const QPointer<QMimeData> ours(data);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data); // the clipboard owns data from here on

    // While we own the clipboard it hands our own data back; otherwise it reads the system's.
    const QMimeData* held = clipboard->mimeData();
    const bool taken = held && (held == ours.data() ||
                                (held->text() == text && (html ? held->html() == *html : !held->hasHtml())));
    if (!taken) {
        error = QStringLiteral("The clipboard did not take the text; another program may be holding it.");
        return false;
    }
    return true;
}

} // namespace

bool PutTextOnClipboard(const QString& text, QString& error) {
    return PutOnClipboard(text, nullptr, error);
}

bool PutTextAndHtmlOnClipboard(const QString& text, const QString& htmlPrefix, const QString& htmlSuffix,
                               QString& error) {
    const QString html = htmlPrefix + text + htmlSuffix;
    return PutOnClipboard(text, &html, error);
}

} // namespace ql
