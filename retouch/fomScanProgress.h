// The scanner source's own window while it reads: modal to the editor, with the reading's
// progress and "キャンセル". Cancelling (the button, Esc or the close box) asks the source to
// stop; the window stays until the source has ended, and its owner closes it then.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class fomScanProgress : public QDialog {
public:
    // progress() answers 0 to 1000, or -1 while the amount cannot be told; cancel() runs once.
    fomScanProgress(QWidget* parent, const QString& title, std::function<int()> progress, std::function<void()> cancel);

    // Closes the window for good (the scan has ended).
    void Finish();

    QLabel* lblMessage = nullptr;
    QProgressBar* prgScan = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void cmdCancel_Click();
    void ShowProgress();

    std::function<int()> progress_;
    std::function<void()> cancel_;
    QTimer* timer_ = nullptr;
    bool finished_ = false;
};
