// Generating in the main window: Generate! and its one-off formats, the busy state and progress
// display while the runner works, the result, and copying the post.
#include "ui/frm_main.h"

#include "ui/shown_beginning.h"
#include "ui_frm_main.h"

#include "services/support/text_ops.h"
#include "ui/widgets/clipboard_writer.h"
#include "ui/widgets/message_box.h"
#include "ui/widgets/select_all_on_focus.h"
#include "ui/widgets/template_file_dialog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace ql {

namespace {

// How long a cancelled run may take to stop before the window stops waiting for it.
constexpr int kAbandonAfterMs = 200;

// What the user's locale puts between groups of digits in a count; "" where it groups none
// (the C locale). The engine reads no locale: it is handed this.
std::string GroupSeparator() {
    const QLocale locale;
    if (locale.numberOptions().testFlag(QLocale::OmitGroupSeparator))
        return {};
    return locale.groupSeparator().toStdString();
}

} // namespace

void frmMain::RunGeneration(bool useFormat, int32_t format, const std::string& templateFile) {
    if (isOnline_)
        return;
    const std::string searchFor = ui_->txtSearchFor->text().toStdString();
    searchForHistory_.AddEntry(searchFor);

    ql::GenerationRequest request;
    request.methodIndex = ui_->cboGenerationMethod->currentIndex();
    request.xmlFileName = xmlFileName_.toStdString();
    request.searchFor = searchFor;
    request.textPostPictures = mnuTextPostPictures_->isChecked();
    request.groupSeparator = GroupSeparator();
    // A one-off format changes this run's copy of the settings only.
    request.settings = settings_;
    if (useFormat)
        request.settings.PostFormat = format;
    if (!templateFile.empty())
        request.settings.PostTemplateFile = templateFile;

    // The preview lists the pictures of a new post; a hidden one needs none.
    request.listPictures = mnuShowPreview_->isChecked();
    // The preview's clicks regenerate the post shown: this request's, once it has succeeded.
    pendingRequest_ = request;
    leaveOutRun_ = false;

    const bool hasFile = !request.xmlFileName.empty();
    SetIsOnline(true);
    currentRun_ = runner_->Start(std::move(request));
    // The progress display (and its Cancel) shows at once, also while the run still waits
    // behind one that was given up; the engine then shows the same text.
    if (hasFile)
        ShowStatus(true, "Loading XML file...");
}

void frmMain::RunWithChosenTemplate() {
    // The choice is this run's only: the stored template stays the settings dialog's.
    const QString chosen = ql::AskForTemplateFile(this, QString::fromStdString(settings_.PostTemplateFile));
    if (!chosen.isEmpty())
        RunGeneration(true, ql::post_format::Template, chosen.toStdString());
}

void frmMain::OnGenerationStatus(GenerationRunner::RunId id, bool showIt, const QString& text) {
    if (id == currentRun_)
        ShowStatus(showIt, text);
}

void frmMain::OnGenerationFinished(GenerationRunner::RunId id,
                                   const std::shared_ptr<ql::GenerationResult>& result) {
    if (id != currentRun_)
        return; // an abandoned run
    EndGeneration();
    // The post shows first; the notes on it (what reading the backup left out) come after it.
    const std::vector<ql::Message> messages = ql::MessagesToShow(*result);
    ShowGenerationInPreview(*result);
    if (*result) {
        postParts_ = std::move(result->Value().parts);
        if (!postParts_.empty()) {
            ShowPart(0);
        } else {
            generatedPostText_ = std::move(result->Value().text);
            ui_->txtGeneratedPost->setPlainText(ShownBeginning(generatedPostText_));
            ui_->lblItemCount->setText(QString::fromStdString(
                "Items in post: " + ql::FormatLong(result->Value().itemCount, GroupSeparator())));
            ShowPostInPreview();
        }
    }
    for (const ql::Message& message : messages)
        ql::MessageBox::Show(this, message);
}

void frmMain::CancelBusyWork() {
    if (currentFetch_ != 0 || currentBlogFetch_ != 0) {
        cancelTransfer_->store(true);
        ShowStatus(true, "Cancelling...");
        return;
    }
    CancelGeneration();
}

void frmMain::CancelGeneration() {
    if (currentRun_ == 0)
        return;
    runner_->Cancel(currentRun_);
    abandonTimer_->start(kAbandonAfterMs);
}

// The window is idle again after a run, finished or abandoned; the post box takes the focus
// with its caret at the start and nothing selected, also when the window is not active at
// that moment and the focus only arrives when it is.
void frmMain::EndGeneration() {
    abandonTimer_->stop();
    currentRun_ = 0;
    ShowStatus(false, "");
    SetIsOnline(false);
    if (leaveOutRun_) {
        // The user goes on leaving pictures out where they clicked.
        FocusPreviewAfterLeaveOut();
        return;
    }
    QPlainTextEdit* box = ui_->txtGeneratedPost;
    QTextCursor cursor = box->textCursor();
    cursor.movePosition(QTextCursor::Start);
    box->setTextCursor(cursor);
    selectAllOnFocus_->FocusWithoutSelecting(box);
}

void frmMain::SetIsOnline(bool busy) {
    // The controls lie in the central widget; the progress panel does not, so its Cancel
    // button stays usable.
    ui_->centralWidget->setEnabled(!busy);
    menuBar()->setEnabled(!busy);
    for (QAction* action : findChildren<QAction*>())
        action->setEnabled(!busy);
    if (busy != isOnline_) {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
            idleSinceMs_ = nowMs_();
        }
    }
    isOnline_ = busy;
}

void frmMain::ShowStatus(bool showIt, const QString& text) {
    if (pnlProgress_->isVisible() != showIt) {
        // Centred in the client area: the room below the menu bar.
        const QRect client = ui_->centralWidget->geometry();
        const int left = client.left() + (client.width() - pnlProgress_->width()) / 2;
        const int top = client.top() + (client.height() - pnlProgress_->height()) / 2;
        pnlProgress_->move(left, top);
        lblStatus_->setEnabled(true);
        cmdCancel_->setEnabled(true);
        pnlProgress_->setVisible(showIt);
        if (showIt) {
            pnlProgress_->raise();
            cmdCancel_->setFocus(Qt::OtherFocusReason);
        }
    }
    QString shown = text;
    shown.replace("\r\n", "\n");
    lblStatus_->setText(shown);
    lblStatus_->repaint();
}

void frmMain::CopyPost() {
    const QString post = QString::fromStdString(generatedPostText_);
    const ql::Status copied = settings_.CopyPostAs == ql::copy_post_as::TextAndHtml
                                  ? ql::PutTextAndHtmlOnClipboard(post, "<HTML><BODY>", "</BODY></HTML>")
                                  : ql::PutTextOnClipboard(post);
    if (!copied) {
        ql::MessageBox::ShowFailure(this, "Can't copy post to clipboard.", copied.ErrorText());
        return;
    }
    // A split post is pasted part by part: the next one is ready for the next Copy.
    if (currentPart_ + 1 < postParts_.size())
        ShowPart(currentPart_ + 1);
}

void frmMain::ShowPart(size_t index) {
    currentPart_ = index;
    const ql::PostPart& part = postParts_[index];
    generatedPostText_ = part.text;
    ui_->txtGeneratedPost->setPlainText(ShownBeginning(generatedPostText_));
    QTextCursor cursor = ui_->txtGeneratedPost->textCursor();
    cursor.movePosition(QTextCursor::Start);
    ui_->txtGeneratedPost->setTextCursor(cursor);
    const std::string separator = GroupSeparator();
    ui_->lblItemCount->setText(QString::fromStdString(
        "Part " + ql::FormatLong(int32_t(index + 1), separator) + " of " +
        ql::FormatLong(int32_t(postParts_.size()), separator) +
        " (Alt+PgUp, Alt+PgDn). Items in part: " + ql::FormatLong(part.itemCount, separator)));
    ShowPostInPreview();
}

void frmMain::ShowNextPart(int step) {
    if (postParts_.empty())
        return;
    if (step < 0 ? currentPart_ == 0 : currentPart_ + 1 >= postParts_.size())
        return;
    ShowPart(step < 0 ? currentPart_ - 1 : currentPart_ + 1);
}

} // namespace ql
