/*
 * Polls a progress callback every 100 ms and mirrors its answer in a bar above the buttons. The
 * timer runs from construction until Finish, which stops it before the base class closes the
 * window.
 */
#include "fomScanProgress.h"

#include "modRetouchPicIO.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

fomScanProgress::fomScanProgress(QWidget* parent, std::function<int()> progress, std::function<void()> cancel)
    : ServiceWaitWindow(parent, QStringLiteral("fomScanProgress"), QString::fromUtf8(kRetouchWindowTitle),
                        QString::fromUtf8("スキャナーから読み込んでいます・・・"),
                        [this, cancel = std::move(cancel)] {
                            lblMessage->setText(QString::fromUtf8("読み込みを中止しています・・・"));
                            if (cancel) cancel();
                        }),
      progress_(std::move(progress))
{
    setWindowModality(Qt::ApplicationModal);

    prgScan = new QProgressBar(this);
    prgScan->setObjectName(QStringLiteral("prgScan"));
    prgScan->setRange(0, 0);
    prgScan->setMinimumWidth(280);
    prgScan->setTextVisible(false);
    AddAboveButtons(prgScan);

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { ShowProgress(); });
    timer_->start(100);
}

void fomScanProgress::ShowProgress()
{
    const int p = progress_ ? progress_() : -1;
    // A negative answer, or no callback at all, gives the range 0 to 0, which Qt shows as a busy
    // bar. Otherwise the range is restored before the value is set: 250 fills a quarter.
    if (p < 0) {
        prgScan->setRange(0, 0);
    } else {
        prgScan->setRange(0, 1000);
        prgScan->setValue(p);
    }
}

void fomScanProgress::Finish()
{
    timer_->stop();
    ServiceWaitWindow::Finish();
}
