#include "ui/widgets/read_me.h"

#include "services/messages/guide_messages.h"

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

QString& ProgramFolderOverride() {
    static QString folder;
    return folder;
}

} // namespace

QString ReadMeFilePath() {
    const QString programFolder =
        ProgramFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolderOverride();
    const QDir folder(programFolder);
    for (const QString& candidate :
         {QString::fromLatin1(kGuideName),
          QStringLiteral("../share/doc/quiverleaf/") + QLatin1String(kGuideName),
          QStringLiteral("../../share/doc/quiverleaf/") + QLatin1String(kGuideName)}) {
        const QFileInfo guide(folder.filePath(candidate));
        if (guide.isFile())
            return QDir::cleanPath(guide.absoluteFilePath());
    }
    return {};
}

Status OpenReadMeFile() {
    const QString path = ReadMeFilePath();
    if (path.isEmpty())
        return Error{GuideMissingText(kGuideName)};
    const QUrl url = QUrl::fromLocalFile(path);
    const bool opened = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        return Error{GuideNotOpenedText(path.toStdString())};
    return {};
}

void SetDocumentOpener(std::function<bool(const QUrl&)> opener) {
    Opener() = std::move(opener);
}

void SetProgramFolderForReadMe(const QString& folder) {
    ProgramFolderOverride() = folder;
}

} // namespace ql
