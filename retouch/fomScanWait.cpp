#include "fomScanWait.h"

#include <QLabel>

fomScanWait::fomScanWait(QWidget* parent, std::function<void()> cancel)
    : ScanWaitWindow(parent, QStringLiteral("fomScanWait"), QString::fromUtf8("スキャナーの応答を待っています・・・")),
      cancel_(std::move(cancel))
{
    // Not modal: the main window's close box must still end the wait. Its commands are held
    // back by the one who waits.
    setWindowModality(Qt::NonModal);
    lblMessage->setMinimumWidth(260);
}

void fomScanWait::Cancel()
{
    // The window goes with the wait; it never closes of itself.
    if (!cancel_) return;
    const auto cancel = std::move(cancel_);
    cancel_ = nullptr;
    cancel();
}
