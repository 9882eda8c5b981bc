/*
 * Lays out the message and button shared by the scanner's wait windows, and passes a dismissal to
 * the subclass's Cancel() instead of closing the dialog itself.
 */
#include "ScanWaitWindow.h"

#include "FormCommon.h"
#include "modRetouchPicIO.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ScanWaitWindow::ScanWaitWindow(QWidget* parent, const QString& objectName, const QString& message) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, objectName);
    setWindowTitle(QString::fromUtf8(kRetouchWindowTitle));

    lblMessage = kvform::MessageLabel(QStringLiteral("lblMessage"), this);
    lblMessage->setText(message);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdCancel->setDefault(true);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    all_ = new QVBoxLayout(this);
    all_->setContentsMargins(12, 12, 12, 12);
    all_->setSpacing(10);
    all_->addWidget(lblMessage);
    all_->addLayout(kvform::ButtonRow({cmdCancel}));
    // The dialog keeps to its size hint, so it grows when AddAboveButtons() adds a widget.
    all_->setSizeConstraint(QLayout::SetFixedSize);
}

// The button row stays last: with two items the widget goes in at index 1, and later ones follow
// it.
void ScanWaitWindow::AddAboveButtons(QWidget* widget) { all_->insertWidget(all_->count() - 1, widget); }

void ScanWaitWindow::reject()
{
    // Esc reaches here whether or not the button may still be pressed.
    if (cmdCancel->isEnabled()) Cancel();
}

void ScanWaitWindow::closeEvent(QCloseEvent* event)
{
    if (Closes()) {
        event->accept();
        return;
    }
    // The window stays open unless Cancel() closes it.
    event->ignore();
    reject();
}
