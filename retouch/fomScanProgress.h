// The scanner source's own window while it reads: modal to the editor, with the reading's
// progress and "キャンセル". Cancelling (the button, Esc or the close box) asks the source to
// stop; the window stays until the source has ended, and its owner closes it then. A source that
// does not answer its cancel keeps no one waiting: cancelling again gives the scan up.
#pragma once

#include "ScanWaitWindow.h"

#include <functional>

class QProgressBar;
class QTimer;

class fomScanProgress : public ScanWaitWindow {
public:
    // progress() answers 0 to 1000, or -1 while the amount cannot be told; cancel() runs at the
    // first cancelling, giveUp() (when given) at the second, once each.
    fomScanProgress(QWidget* parent, std::function<int()> progress, std::function<void()> cancel,
                    std::function<void()> giveUp = {});

    // Closes the window for good (the scan has ended).
    void Finish();

    QProgressBar* prgScan = nullptr;

protected:
    void Cancel() override;
    bool Closes() const override { return finished_; }

private:
    void ShowProgress();

    std::function<int()> progress_;
    std::function<void()> cancel_;
    std::function<void()> giveUp_;
    QTimer* timer_ = nullptr;
    bool finished_ = false;
    bool cancelled_ = false;
};
