// The small window shown while the scanner source manager keeps the editor waiting (a network
// scanner may take the connection and never answer): its message and "キャンセル". Cancelling
// (the button, Esc or the close box) ends the wait at once; the call left behind is dropped.
#pragma once

#include "ScanWaitWindow.h"

#include <functional>

class fomScanWait : public ScanWaitWindow {
public:
    // cancel() runs once, at the first cancelling.
    fomScanWait(QWidget* parent, std::function<void()> cancel);

protected:
    void Cancel() override;

private:
    std::function<void()> cancel_;
};
