#include "fomScanProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

fomScanProgress::fomScanProgress(QWidget* parent, std::function<int()> progress, std::function<void()> cancel,
                                 std::function<void()> giveUp)
    : ScanWaitWindow(parent, QStringLiteral("fomScanProgress"), QString::fromUtf8("スキャナーから読み込んでいます・・・")),
      progress_(std::move(progress)), cancel_(std::move(cancel)), giveUp_(std::move(giveUp))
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
    if (p < 0) {
        prgScan->setRange(0, 0);
    } else {
        prgScan->setRange(0, 1000);
        prgScan->setValue(p);
    }
}

void fomScanProgress::Cancel()
{
    // Closing while the source reads is a cancel too; the window goes once the source has ended.
    if (cancelled_) {
        cmdCancel->setEnabled(false);
        if (const auto giveUp = std::move(giveUp_)) giveUp();
        return;
    }
    cancelled_ = true;
    // Without a way to give up, one cancel is all there is.
    if (!giveUp_) cmdCancel->setEnabled(false);
    lblMessage->setText(QString::fromUtf8("読み込みを中止しています・・・"));
    if (cancel_) cancel_();
}

void fomScanProgress::Finish()
{
    finished_ = true;
    timer_->stop();
    close();
}
