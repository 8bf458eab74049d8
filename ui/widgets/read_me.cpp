#include "ui/widgets/read_me.h"

#include "services/messages/guide_messages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace ql {
namespace {

constexpr const char* kGuideName = "quiverleaf-guide.html";

// Returns a reference, so SetDocumentOpener assigns to the very object that OpenReadMeFile calls.
std::function<bool(const QUrl&)>& Opener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

QString& ProgramFolderOverride() {
    static QString folder;
    return folder;
}

// Hands url to xdg-open, which looks for a viewer and ends with a non-zero status when it finds
// none, or when the one it found failed; failed then gets called. It is run directly, with the
// address as its one argument: nothing of it passes through a shell; one that cannot start
// fails the same way.
void OpenWithXdgOpen(const QString& program, const QUrl& url, std::function<void()> failed) {
    // No parent: the opener may outlive the window (it waits for a browser it started), and
    // ending it with the window would be of no use.
    auto* opener = new QProcess();
    opener->setProgram(program);
    opener->setArguments({url.toString(QUrl::FullyEncoded)});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, failed](int exitCode, QProcess::ExitStatus exitStatus) {
                         if ((exitStatus != QProcess::NormalExit || exitCode != 0) && failed)
                             failed();
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // the others end in finished
                         if (failed)
                             failed();
                         opener->deleteLater();
                     });
    opener->start();
}

} // namespace

QString ReadMeFilePath() {
    const QString programFolder =
        ProgramFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolderOverride();
    const QDir folder(programFolder);
    // The first candidate that is a file wins, so a guide beside the program hides an installed
    // one. From /usr/bin the second candidate becomes /usr/share/doc/quiverleaf/ plus the name,
    // once cleanPath has removed the "..".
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

namespace {

// Opens url in the desktop's viewer (the test hook's, else xdg-open, else Qt's); notOpened when
// no viewer started, or, through failedLater, when xdg-open ends without one taking it.
Status OpenInViewer(const QUrl& url, const Error& notOpened, std::function<void(const Status&)> failedLater) {
    bool opened = false;
    if (Opener()) {
        opened = Opener()(url);
    } else if (const QString xdgOpen = QStandardPaths::findExecutable("xdg-open"); !xdgOpen.isEmpty()) {
        // Qt would start it detached and never learn that no viewer took the address.
        OpenWithXdgOpen(xdgOpen, url, [failedLater = std::move(failedLater), notOpened] {
            if (failedLater)
                failedLater(notOpened);
        });
        opened = true;
    } else {
        opened = QDesktopServices::openUrl(url);
    }
    if (!opened)
        return notOpened;
    return {};
}

} // namespace

Status OpenReadMeFile(std::function<void(const Status&)> failedLater) {
    const QString path = ReadMeFilePath();
    if (path.isEmpty())
        return Error{GuideMissingText(kGuideName)};
    const QUrl url = QUrl::fromLocalFile(path);
    return OpenInViewer(url, Error{GuideNotOpenedText(path.toStdString())}, std::move(failedLater));
}

Status OpenWebAddress(const QUrl& url, std::function<void(const Status&)> failedLater) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return Error{"Only http and https links are opened."};
    return OpenInViewer(
        url, Error{"No web browser took the link " + url.toString(QUrl::FullyEncoded).toStdString() + "."},
        std::move(failedLater));
}

void SetDocumentOpener(std::function<bool(const QUrl&)> opener) {
    Opener() = std::move(opener);
}

void SetProgramFolderForReadMe(const QString& folder) {
    ProgramFolderOverride() = folder;
}

} // namespace ql
