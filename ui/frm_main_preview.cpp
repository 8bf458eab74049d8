// The preview below the generated post: where it lies, whether it shows, what each generation
// gives it, and the post generated again, at once, without the pictures the user leaves out.
#include "ui/frm_main.h"

#include "ui/preview/preview_pane.h"
#include "ui/preview/thumbnails_view.h"
#include "ui_frm_main.h"

#include "ui/widgets/message_box.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace ql {

void frmMain::SetUpPreview() {
    preview_ = new ql::PreviewPane(this);
    // Room for the tab bar at least: the window still fits a small screen (the splitter gives
    // the preview more wherever there is room).
    preview_->setMinimumHeight(34);
    // The post box and the preview share the post's room, one above the other: the window is
    // narrow, and a row of thumbnails needs little height.
    postSplitter_ = new QSplitter(Qt::Vertical, ui_->centralWidget);
    postSplitter_->setObjectName("splPost");
    postSplitter_->setChildrenCollapsible(false);
    QVBoxLayout* layout = ui_->mainLayout;
    const int at = layout->indexOf(ui_->txtGeneratedPost);
    const int stretch = layout->stretch(at);
    layout->removeWidget(ui_->txtGeneratedPost);
    postSplitter_->addWidget(ui_->txtGeneratedPost);
    postSplitter_->addWidget(preview_);
    postSplitter_->setStretchFactor(0, 1);
    postSplitter_->setStretchFactor(1, 1);
    layout->insertWidget(at, postSplitter_, stretch);
    setTabOrder(ui_->txtGeneratedPost, preview_);
    // A taller window gives its room to the post and its preview: the input pages grow no
    // larger than they ask to be.
    for (QWidget* page :
         {static_cast<QWidget*>(ui_->cntSettings_0), static_cast<QWidget*>(ui_->cntSettings_1)}) {
        QSizePolicy policy = page->sizePolicy();
        policy.setVerticalPolicy(QSizePolicy::Maximum);
        page->setSizePolicy(policy);
        // The shorter page keeps to the top of the room the taller one takes.
        ui_->pagesLayout->setAlignment(page, Qt::AlignTop);
    }

    connect(preview_, &ql::PreviewPane::LeftOutChanged, this, &frmMain::GenerateWithoutLeftOut);
    connect(preview_, &ql::PreviewPane::LinkNotOpened, this,
            [this](const QString& message) { ql::MessageBox::ShowFailure(this, message.toStdString(), ""); });
}

void frmMain::ShowPreview(bool on) {
    preview_->setVisible(on);
    if (!on)
        preview_->Clear(); // nothing loads for a hidden preview; the next Generate! fills it
}

void frmMain::GenerateWithoutLeftOut(const ql::LeftOutPictures& leftOut) {
    if (isOnline_ || !lastRequest_)
        return;
    ql::GenerationRequest request = *lastRequest_;
    request.leftOut = leftOut;
    runLeftOut_ = leftOut;
    request.listPictures = false; // the preview keeps every picture, the left-out ones marked
    leaveOutRun_ = true;
    SetIsOnline(true);
    currentRun_ = runner_->Start(std::move(request));
    ShowStatus(true, "Loading XML file...");
}

void frmMain::ShowGenerationInPreview(ql::GenerationResult& result) {
    const bool leftOutRun = std::exchange(leaveOutRun_, false);
    if (!result) {
        // The post shown is still the one before the last click: so are the marks.
        if (leftOutRun)
            preview_->TakeBackLastChange();
        return;
    }
    if (leftOutRun) {
        preview_->MarksShown(runLeftOut_);
    } else {
        lastRequest_ = std::exchange(pendingRequest_, std::nullopt);
    }
    const int32_t format = lastRequest_ ? lastRequest_->settings.PostFormat : -1;
    shownFormat_ = format == ql::post_format::Template ? result.Value().templateMarkup : format;
    if (!leftOutRun) {
        if (mnuShowPreview_->isChecked())
            preview_->ShowPictures(std::move(result.Value().pictures));
        else
            preview_->Clear();
    }
}

void frmMain::ShowPostInPreview() {
    preview_->ShowPost(generatedPostText_, shownFormat_);
}

void frmMain::FocusPreviewAfterLeaveOut() {
    preview_->Thumbnails().setFocus(Qt::OtherFocusReason);
}

} // namespace ql
