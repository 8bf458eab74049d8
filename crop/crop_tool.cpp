#include "crop/crop_tool.h"

#include "crop/crop_dialogs.h"
#include "crop/crop_run.h"
#include "crop/cropped_file_name.h"

#include "services/threads/worker_thread.h"
#include "ui/widgets/message_box.h"

#include <QTimer>
#include <QWidget>

namespace ql {
CropTool::CropTool(QWidget* window) : QObject(window), window_(window) {}

CropTool::~CropTool() {
    // Waits for a crop that runs; its report to this object is dropped with the object.
    thread_.reset();
}

void CropTool::CropSavedXMLFile() {
    if (running_)
        return;
    running_ = true;
    if (window_)
        window_->setCursor(Qt::WaitCursor);
    // The run starts once the menu has closed and the window has repainted.
    QTimer::singleShot(0, this, &CropTool::CropXMLFile);
}

void CropTool::CropXMLFile() {
    const QString input = ChooseXMLFileToOpen(window_);
    if (input.isEmpty())
        return EndRun();
    const QString output = ChooseCroppedFileToSave(
        window_, QString::fromStdString(MakeCroppedFileName(input.toStdString())), input);
    if (output.isEmpty())
        return EndRun();

    emit workStarted();
    if (!thread_)
        thread_ = std::make_unique<WorkerThread>("Crop");
    thread_->Post([this, in = input.toStdString(), out = output.toStdString()] {
        Result<CropReport> outcome = CropFile(in, out);
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome)] {
                emit workFinished();
                FinishCrop(outcome);
            },
            Qt::QueuedConnection);
    });
}

void CropTool::FinishCrop(const Result<CropReport>& outcome) {
    // The summary's values are lined up with blanks; a failure is plain text.
    if (outcome)
        MessageBox::ShowAligned(window_, {CropSummaryText(outcome.Value()), MessageStyle::Information, {}});
    else
        MessageBox::Show(window_, {outcome.ErrorText(), MessageStyle::CriticalOk, {}});
    EndRun();
}

void CropTool::EndRun() {
    if (window_)
        window_->unsetCursor();
    running_ = false;
}

} // namespace ql
