// The printer setup ("プリンタの設定"): which printer printing and the preview use, that printer's
// own settings, and the print offsets, a shift of everything printed in millimetres (right and
// down positive). It edits DeviceName, XOfset and YOfset of the printer settings; they are stored
// with the rest of the settings when the program ends.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The device name of the printer printing would use now: the one made current in this run, else
// the system's default queue ("" when there is none).
std::string CurrentPrinterDeviceName();

// Up and Down in an offset box: the number plus delta in the shortest form of the single value
// when it stays strictly between -1000 and 1000; anything else comes back unchanged.
std::string StepOffsetText(const std::string& text, int32_t delta);

// An offset box's text as a number (false when it is none). Blanks around the number are
// allowed, the decimal point is "." under any locale. out_of_range reports a number that is too
// large for a single value.
bool ParseOffsetText(const std::string& text, float& value, bool& out_of_range);

class fomPrintSetup : public QDialog {
public:
    explicit fomPrintSetup(QWidget* parent = nullptr);

    QComboBox* cboPrinterName = nullptr;
    QPushButton* cmdPrinterProperties = nullptr;
    QLabel* lblPortName = nullptr;
    QLineEdit* txtXOfset = nullptr;
    QLineEdit* txtYOfset = nullptr;
    QPushButton* cmdResetOfset = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cboPrinterName_Click();
    void cmdPrinterProperties_Click();
    void cmdResetOfset_Click();
    void cmdOK_Click();

    // Whether the print service answered the dialog's questions (it was not found silent, nor
    // was its wait given up).
    bool ServiceAnswered() const { return serviceAnswered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void FillPrinterList();
    void ShowInvalidValue(const std::string& name);

    bool serviceAnswered_ = true;
};

// The main window's printer command and the print dialog's button: the dialog, modal. True when
// it was closed with OK after the print service answered it: only then is what depends on the
// printer worth asking the service again in the same command.
bool ShowPrintSetupDialog(QWidget* owner);
