#pragma once

#include "services/support/result.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace ql {

// The program's user guide: "quiverleaf-guide.html" beside the program (the build tree), or in
// share/doc/quiverleaf/ of the prefix it is installed in: ../share from bin/, ../../share from
// lib/quiverleaf/ (the window's program). "" when there is none.
QString ReadMeFilePath();

// Opens the user guide in the desktop's default viewer. An error, with a message for the
// user, when there is no guide or no viewer would take it (then the message says where the
// guide lies). Where the desktop's opener (xdg-open) is a program of its own, whether it found
// a viewer is known only when it ends: failedLater then gets that error, on the GUI thread.
Status OpenReadMeFile(std::function<void(const Status&)> failedLater = {});

// Opens an http or https address in the desktop's browser: xdg-open gets it as its one
// argument, nothing passing through a shell. Any other address is refused and nothing starts.
// Whether a browser took it is known only when xdg-open ends: failedLater then gets an error.
Status OpenWebAddress(const QUrl& url, std::function<void(const Status&)> failedLater = {});

// Test hooks, for the GUI thread. The opener stands in for the desktop's opener of the guide
// and of web addresses alike. Replaces the desktop's opener (nullptr restores it).
void SetDocumentOpener(std::function<bool(const QUrl&)> opener);
// Looks for the guide from folder instead of the program's own folder ("" restores it), so a
// test need not put files beside the test program.
void SetProgramFolderForReadMe(const QString& folder);

} // namespace ql
