// The File menu's scanner commands: the scan starts here and ends in the control's event
// (ctlTwain_ScanSuccess), the hourglass showing in between.
#include "fomRetouch.h"

#include "ctlTwainCtrl.h"

#include <QApplication>

void fomRetouch::BuildScanner()
{
    ctlTwain = NewTwainCtrl(this);
    ctlTwain->setObjectName(QStringLiteral("ctlTwain"));
    ctlTwain->hide();
    connect(ctlTwain, &ctlTwainCtrl::ScanSuccess, this, [this](int32_t res, DibHandle dib) { ctlTwain_ScanSuccess(res, dib); });
}

void fomRetouch::mnuFileReadScanner_Click()
{
    if (!scanWaiting_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        scanWaiting_ = true;
    }
    // Whether it starts or not, the result comes through the event.
    ctlTwain->GetDibFromScanner();
}

void fomRetouch::mnuFileSelectScanner_Click() { ctlTwain->SelectScanner(); }
