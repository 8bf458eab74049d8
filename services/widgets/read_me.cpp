/*
 * Finds the HTML user guide on disk and hands it to a viewer. Opening first resolves the path,
 * then passes it as a file URL to the installed opener or, when none is set, to the desktop's
 * handler. Two function-local statics hold the replaceable opener and program folder; their
 * setters affect later calls only.
 */
#include "read_me.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include <utility>

namespace ql {
namespace {

constexpr const char* kGuideName = "quiverleaf-guide.html";

std::function<bool(const QUrl&)>& Opener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

// Empty means the application's own folder is used.
QString& ProgramFolderOverride() {
    static QString folder;
    return folder;
}

} // namespace

QString ReadMeFilePath() {
    const QString programFolder =
        ProgramFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolderOverride();
    const QDir folder(programFolder);
    // The first hit wins, so a guide beside the program goes before an installed one. From
    // /usr/bin the second candidate leads to /usr/share/doc/quiverleaf.
    for (const QString& candidate :
         {QString::fromLatin1(kGuideName),
          QStringLiteral("../share/doc/quiverleaf/") + QLatin1String(kGuideName),
          QStringLiteral("../../share/doc/quiverleaf/") + QLatin1String(kGuideName)}) {
        const QFileInfo guide(folder.filePath(candidate));
        // A folder of that name does not count; cleanPath then takes the ".." out of the path
        // shown to users.
        if (guide.isFile())
            return QDir::cleanPath(guide.absoluteFilePath());
    }
    return {};
}

bool OpenReadMeFile(QString& error) {
    const QString path = ReadMeFilePath();
    if (path.isEmpty()) {
        error =
            QStringLiteral("Can't find the user guide (%1) beside the program or in share/doc/quiverleaf.")
                .arg(QLatin1String(kGuideName));
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        // The path lets the user open the guide by hand.
        error =
            QStringLiteral("No program is set up to show HTML documents.\r\n\r\nThe guide is %1").arg(path);
        return false;
    }
    return true;
}

void SetDocumentOpener(std::function<bool(const QUrl&)> opener) {
    Opener() = std::move(opener);
}

void SetProgramFolderForReadMe(const QString& folder) {
    ProgramFolderOverride() = folder;
}

} // namespace ql
