// What the scanner's two wait windows (fomScanWait, fomScanProgress) have in common: they are the
// editor's own, titled as its main window is; a message over "キャンセル", the default button;
// and every way of cancelling (the button, Esc, the close box) goes to the window's Cancel().
#pragma once

#include <QDialog>

class QCloseEvent;
class QLabel;
class QPushButton;
class QVBoxLayout;

class ScanWaitWindow : public QDialog {
public:
    QLabel* lblMessage = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    ScanWaitWindow(QWidget* parent, const QString& objectName, const QString& message);

    // Puts a widget between the message and the button row.
    void AddAboveButtons(QWidget* widget);

    // The button, Esc and the close box; a click on a disabled button never comes here.
    virtual void Cancel() = 0;
    // Whether the close box closes the window now rather than cancelling.
    virtual bool Closes() const { return false; }

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QVBoxLayout* all_ = nullptr;
};
