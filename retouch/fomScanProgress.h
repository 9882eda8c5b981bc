// The scanner source's own window while it reads: modal to the editor, with the reading's
// progress and "キャンセル". Cancelling (the button, Esc or the close box) asks the source to
// stop; the window stays until the source has ended, and its owner closes it then. A source that
// does not answer its cancel keeps no one waiting: cancelling again gives the scan up.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class fomScanProgress : public QDialog {
public:
    // progress() answers 0 to 1000, or -1 while the amount cannot be told; cancel() runs at the
    // first cancelling, giveUp() (when given) at the second, once each.
    fomScanProgress(QWidget* parent, const QString& title, std::function<int()> progress, std::function<void()> cancel,
                    std::function<void()> giveUp = {});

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
    std::function<void()> giveUp_;
    QTimer* timer_ = nullptr;
    bool finished_ = false;
    bool cancelled_ = false;
};
