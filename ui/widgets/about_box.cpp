#include "ui/widgets/about_box.h"

#include "ui/widgets/message_box.h"

#include "services/app_info.h"
#include "services/support/text_ops.h"

#include <QApplication>
#include <QWidget>

namespace ql {

void ShowAbout(QWidget* owner, const QString& dedication) {
    Message message;
    message.text =
        std::string(kProgramName) + " " + FormatVersion(kVersionMajor, kVersionMinor, kVersionRevision);
    if (!dedication.isEmpty())
        message.text += "\r\n\r\n" + dedication.toStdString();
    message.style = MessageStyle::Information;
    message.title = kProgramTitle;
    // The program's icon, as its windows show it; the information icon when it has none.
    const QIcon icon = owner ? owner->window()->windowIcon() : QApplication::windowIcon();
    MessageBox::ShowWithPicture(owner, message, icon);
}

} // namespace ql
