// The small window shown while the scanner source manager keeps the editor waiting (a network
// scanner may take the connection and never answer): its message and "キャンセル". Cancelling
// (the button, Esc or the close box) ends the wait at once; the call left behind is dropped.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

class fomScanWait : public QDialog {
public:
    // cancel() runs once, at the first cancelling.
    fomScanWait(QWidget* parent, const QString& title, std::function<void()> cancel);

    QLabel* lblMessage = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void cmdCancel_Click();

    std::function<void()> cancel_;
};
