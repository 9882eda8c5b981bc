#include "fomScanProgress.h"

#include "FormCommon.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

fomScanProgress::fomScanProgress(QWidget* parent, const QString& title, std::function<int()> progress,
                                 std::function<void()> cancel, std::function<void()> giveUp)
    : QDialog(parent), progress_(std::move(progress)), cancel_(std::move(cancel)), giveUp_(std::move(giveUp))
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomScanProgress"));
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);

    lblMessage = kvform::MessageLabel(QStringLiteral("lblMessage"), this);
    lblMessage->setText(QString::fromUtf8("スキャナーから読み込んでいます・・・"));
    prgScan = new QProgressBar(this);
    prgScan->setObjectName(QStringLiteral("prgScan"));
    prgScan->setRange(0, 0);
    prgScan->setMinimumWidth(280);
    prgScan->setTextVisible(false);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdCancel->setDefault(true);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(10);
    all->addWidget(lblMessage);
    all->addWidget(prgScan);
    all->addLayout(kvform::ButtonRow({cmdCancel}));
    all->setSizeConstraint(QLayout::SetFixedSize);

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

void fomScanProgress::cmdCancel_Click()
{
    if (!cmdCancel->isEnabled()) return;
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

void fomScanProgress::reject() { cmdCancel_Click(); }

void fomScanProgress::closeEvent(QCloseEvent* event)
{
    // Closing while the source reads is a cancel; the window goes once the source has ended.
    if (finished_) {
        event->accept();
        return;
    }
    event->ignore();
    cmdCancel_Click();
}

void fomScanProgress::Finish()
{
    finished_ = true;
    timer_->stop();
    close();
}
