#include "crop_tool.h"

#include "crop_dialogs.h"
#include "crop_run.h"
#include "cropped_file_name.h"

#include <widgets/message_box.h>

#include <QThread>
#include <QTimer>
#include <QWidget>

namespace ql {
CropTool::CropTool(QWidget* window) : QObject(window), window_(window) {}

CropTool::~CropTool() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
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
    auto outcome = std::make_shared<CropOutcome>();
    thread_ = QThread::create(
        [outcome, in = input.toStdString(), out = output.toStdString()] { *outcome = CropFile(in, out); });
    thread_->setObjectName("Crop");
    connect(thread_, &QThread::finished, this, [this, outcome] {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
        emit workFinished();
        FinishCrop(*outcome);
    });
    thread_->start();
}

void CropTool::FinishCrop(const CropOutcome& outcome) {
    // The summary's values are lined up with blanks; a failure is plain text.
    if (outcome.status == CropStatus::Done)
        MessageBox::ShowAligned(window_, outcome.message);
    else
        MessageBox::Show(window_, outcome.message);
    EndRun();
}

void CropTool::EndRun() {
    if (window_)
        window_->unsetCursor();
    running_ = false;
}

} // namespace ql
