// The scanner source's own window while it reads: modal to the editor, titled as its main window
// is, with the reading's progress and "キャンセル". Cancelling (the button, Esc or the close box)
// asks the source to stop, once, and says so; the window stays until the scan has ended (the
// source stopped, or its helper was ended when it did not within its bound), and its owner
// closes it then.
#pragma once

#include "ServiceWait.h"

#include <functional>

class QProgressBar;
class QTimer;

class fomScanProgress : public ServiceWaitWindow {
public:
    // progress() answers 0 to 1000, or -1 while the amount cannot be told; cancel() runs at the
    // cancelling, once.
    fomScanProgress(QWidget* parent, std::function<int()> progress, std::function<void()> cancel);

    // Closes the window for good (the scan has ended).
    void Finish();

    QProgressBar* prgScan = nullptr;

private:
    void ShowProgress();

    std::function<int()> progress_;
    QTimer* timer_ = nullptr;
};
