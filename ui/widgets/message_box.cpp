#include "ui/widgets/message_box.h"

#include "ui/widgets/dialog_window.h"

#include "services/app_info.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>

namespace ql {
namespace {

// Set by tests only; the program shows every box.
MessageBoxHook* g_hook = nullptr;

Message WithTitle(const Message& message) {
    Message titled = message;
    if (titled.title.empty())
        titled.title = kProgramTitle;
    return titled;
}

// Our texts end their lines with CR LF; a plain-text label breaks lines at LF only.
QString DisplayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

MessageAnswer AnswerFor(int button, MessageStyle style) {
    if (style != MessageStyle::CriticalRetryCancel)
        return MessageAnswer::Ok;
    // Closing the box any other way than with Retry must not repeat the step.
    return button == QMessageBox::Retry ? MessageAnswer::Retry : MessageAnswer::Cancel;
}

enum class Pitch { Proportional, Fixed };

QMessageBox* CreateBox(QWidget* parent, const Message& titled, const QIcon& picture, Pitch pitch) {
    auto* box = new QMessageBox(parent);
    SetUpDialogWindow(box);
    box->setWindowTitle(QString::fromStdString(titled.title));
    box->setWindowModality(Qt::ApplicationModal);
    if (pitch == Pitch::Fixed) {
        // A preformatted block is shown in the fixed-width font; the text is escaped, so it is
        // still never read as markup.
        box->setTextFormat(Qt::RichText);
        box->setText("<pre>" + DisplayText(titled.text).toHtmlEscaped() + "</pre>");
    } else {
        // Messages quote file names and server replies, which must not be read as markup.
        box->setTextFormat(Qt::PlainText);
        box->setText(DisplayText(titled.text));
    }
    switch (titled.style) {
    case MessageStyle::CriticalOk:
        box->setIcon(QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case MessageStyle::CriticalRetryCancel:
        box->setIcon(QMessageBox::Critical);
        box->setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Retry);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    case MessageStyle::Information:
        box->setIcon(QMessageBox::Information);
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    if (!picture.isNull()) {
        const int size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
        box->setIconPixmap(picture.pixmap(QSize(size, size), box->devicePixelRatio()));
    }
    // The box sizes itself to its text; a short text would cut the title in the title bar.
    // A row of blank room as wide as the title needs keeps it whole.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QMargins margins = grid->contentsMargins();
        const int room = WidthForTitle(box) - margins.left() - margins.right();
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    return box;
}

MessageAnswer Run(QWidget* parent, const Message& message, const QIcon& picture, Pitch pitch) {
    const Message titled = WithTitle(message);
    if (g_hook) {
        if (const std::optional<MessageAnswer> answer = g_hook->Answer(titled))
            return *answer;
    }

    // The owner may go away while the box runs (its own event loop); the box goes with it then.
    QPointer<QMessageBox> box = CreateBox(parent, titled, picture, pitch);
    const int button = box->exec();
    delete box.data();
    return AnswerFor(button, titled.style);
}

} // namespace

MessageAnswer MessageBox::ShowFailure(QWidget* parent, const std::string& lead, const std::string& reason,
                                      MessageStyle style) {
    return Show(parent, {LeadAndReason(lead, reason), style, {}});
}

MessageAnswer MessageBox::Show(QWidget* parent, const Message& message) {
    return Run(parent, message, QIcon(), Pitch::Proportional);
}

MessageAnswer MessageBox::ShowWithPicture(QWidget* parent, const Message& message, const QIcon& picture) {
    return Run(parent, message, picture, Pitch::Proportional);
}

MessageAnswer MessageBox::ShowAligned(QWidget* parent, const Message& message) {
    return Run(parent, message, QIcon(), Pitch::Fixed);
}

void MessageBox::SetHook(MessageBoxHook* hook) {
    g_hook = hook;
}

} // namespace ql
