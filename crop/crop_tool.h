#pragma once

#include "services/support/result.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace ql {

struct CropReport;
class WorkerThread;

// Tools > "Crop saved XML file...": asks for a backup and a name for its cropped copy, crops
// it on a thread of its own so the window stays responsive, and shows the summary or what
// went wrong. One crop runs at a time.
class CropTool final : public QObject {
    Q_OBJECT

  public:
    // window owns the dialogs and wears the busy pointer.
    explicit CropTool(QWidget* window);
    // Waits for a crop that still runs, so its file is complete.
    ~CropTool() override;

    // The menu command. The busy pointer shows from the first dialog until the run has ended.
    void CropSavedXMLFile();

  signals:
    // Between these the crop itself runs (after both dialogs, before the summary): the window
    // keeps the user from starting other work meanwhile.
    void workStarted();
    void workFinished();

  private:
    // The whole run: choose, crop, save, report.
    void CropXMLFile();
    void FinishCrop(const Result<CropReport>& outcome);
    void EndRun();

    QPointer<QWidget> window_;
    std::unique_ptr<WorkerThread> thread_; // made for the first crop
    bool running_ = false;
};

} // namespace ql
