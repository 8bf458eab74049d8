#include "ui/widgets/clipboard_writer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace ql {
namespace {

// Hands data to the clipboard in one change, then reads back what the clipboard holds: where
// another program keeps the clipboard (X11, Windows), taking it can fail quietly.
Status PutOnClipboard(const QString& text, const QString* html) {
    if (!qGuiApp)
        return Error{"There is no clipboard without a window system."};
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
    if (!taken)
        return Error{"The clipboard did not take the text; another program may be holding it."};
    return {};
}

} // namespace

Status PutTextOnClipboard(const QString& text) {
    return PutOnClipboard(text, nullptr);
}

Status PutTextAndHtmlOnClipboard(const QString& text, const QString& htmlPrefix, const QString& htmlSuffix) {
    const QString html = htmlPrefix + text + htmlSuffix;
    return PutOnClipboard(text, &html);
}

} // namespace ql
