// Dropping a backup on the main window: one existing local file or folder (a backup folder of
// JSON post files), taken as Choose XML file... or Open backup folder... takes it. Anything else is left to
// the control under the pointer (a text box takes dropped text as usual) and the window itself refuses it.
#include "ui/frm_main.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace ql {

namespace {

// The one local file or folder that data names, or "" when it names anything else.
QString DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls[0].isLocalFile())
        return {};
    const QFileInfo file(urls[0].toLocalFile());
    return file.isFile() || file.isDir() ? file.absoluteFilePath() : QString();
}

} // namespace

bool frmMain::HandleFileDrag(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event); // drag enter and drag move are drop events
    const QString path = DroppedFile(drop->mimeData());
    if (path.isEmpty() || isOnline_)
        return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (event->type() == QEvent::Drop) {
        activateWindow();
        TakeXmlFile(path);
    }
    return true;
}

} // namespace ql
