#include "app/interactive.h"

#include "app/sidecar.h"

#include "services/app_info.h"
#include "services/messages/messages.h"
#include "services/support/paths.h"
#include "ui/frm_main.h"
#include "ui/widgets/message_box.h"

#include <QApplication>

#include <cstdlib>
#include <string>

namespace ql {
namespace {

// Without a display the toolkit would abort with its own message; say what is needed instead.
bool HasDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

} // namespace

int RunInteractive(int argc, char* argv[]) {
    if (!HasDisplay()) {
        ShowMessage("Quiverleaf's window needs a display (DISPLAY or WAYLAND_DISPLAY is not set).\r\n"
                    "Run one generation without a window with: quiverleaf IN METHOD SEARCH FORMAT OUT "
                    "(see quiverleaf --help).",
                    MessageStyle::CriticalOk);
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(kProgramName);
    QApplication::setApplicationDisplayName(kProgramName);
    // The desktop entry's name: desktops match the windows to the menu entry and its icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUIVERLEAF_APP_ID));

    // The toolbar companion, when one is installed, hears of the window's start and end.
    ToolBarLink toolBar;
    toolBar.ToolBarStart();

    // The data folder ("Received.XML", the history files), made with any missing parents.
    const std::string dataFolder = AppDataFolderPath();
    if (Status created = CreateComplexDirectory(dataFolder); !created) {
        MessageBox::Show(nullptr, {created.ErrorText(), MessageStyle::CriticalOk, {}});
        return EXIT_FAILURE;
    }
    frmMain window(dataFolder, {[&toolBar](QWidget* form) { toolBar.ToolBarMarkForm(form); },
                                [&toolBar](QWidget* form) { toolBar.ToolBarUnMarkForm(form); }});
    // The program ends once the window has gone and the companion's calls are on the bus, which
    // takes a moment at most: the window is out of sight by then.
    QuitWhenLastWindowClosed(app, toolBar);
    window.show();
    return QApplication::exec();
}

} // namespace ql
