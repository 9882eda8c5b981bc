#include "fomScanWait.h"

#include "FormCommon.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

fomScanWait::fomScanWait(QWidget* parent, const QString& title, std::function<void()> cancel)
    : QDialog(parent), cancel_(std::move(cancel))
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomScanWait"));
    setWindowTitle(title);
    // Not modal: the main window's close box must still end the wait. Its commands are held
    // back by the one who waits.
    setWindowModality(Qt::NonModal);

    lblMessage = kvform::MessageLabel(QStringLiteral("lblMessage"), this);
    lblMessage->setText(QString::fromUtf8("スキャナーの応答を待っています・・・"));
    lblMessage->setMinimumWidth(260);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdCancel->setDefault(true);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(10);
    all->addWidget(lblMessage);
    all->addLayout(kvform::ButtonRow({cmdCancel}));
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void fomScanWait::cmdCancel_Click()
{
    if (!cancel_) return;
    const auto cancel = std::move(cancel_);
    cancel_ = nullptr;
    cancel();
}

void fomScanWait::reject() { cmdCancel_Click(); }

void fomScanWait::closeEvent(QCloseEvent* event)
{
    // The window goes with the wait; closing it is a cancel.
    event->ignore();
    cmdCancel_Click();
}
