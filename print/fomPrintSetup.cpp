/*
 * Builds the printer setup dialog, fills it from Settings.Printer and writes the values back when
 * OK is pressed. The constructor creates and connects the controls, then Form_Load lists the print
 * queues and shows the two offsets. Offset texts pass through ParseOffsetText both when OK checks
 * them and when Up or Down steps them, so the two agree on what a number is. OK also makes the
 * chosen queue the current printer for this run. A print service found silent while the list is
 * filled is remembered in a flag, which ShowPrintSetupDialog combines with the dialog's result.
 */
#include "fomPrintSetup.h"

#include "PrinterBackend.h"
#include "SettingsValues.h"
#include "SystemServices.h"
#include "modPrinterApi.h"
#include "modPrintPage.h"
#include "modPrinterLib.h"
#include "modSettings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

// Both conversions go through UTF-8, so Japanese printer names keep their characters between the
// std::string settings and the Qt controls.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The shortest form of the single value, never "-0".
std::string ShortestText(float v) { return kvsettings::SingleText(v == 0 ? 0.0f : v); }

} // namespace

// Asks for the printer made current in this run first and for the system's default queue only when
// that name is empty. An exception from either gives "", so callers treat a failed lookup like
// having no printer.
std::string CurrentPrinterDeviceName()
{
    try {
        std::string name = PrnCurrentPrinterName();
        if (name.empty()) name = Printers().DefaultPrinter();
        return name;
    } catch (...) {
        return {};
    }
}

// Trims blanks, lets only characters of a decimal number through, then converts as a double and
// narrows to float. value is written only on success; out_of_range is reset on each call, so one
// flag can serve several calls.
bool ParseOffsetText(const std::string& text, float& value, bool& out_of_range)
{
    out_of_range = false;
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    // std::from_chars accepts a leading minus but no plus, so the plus is skipped here: "+2.5" is
    // read as "2.5".
    if (b < e && text[b] == '+') ++b;
    if (b == e) return false;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    // Only plain decimal numbers: from_chars would take "inf" and "nan" too.
    for (const char* p = first; p != last; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-' || *p == 'e' || *p == 'E' || *p == '+'))
            return false;
    double d = 0;
    const auto r = std::from_chars(first, last, d, std::chars_format::general);
    // The whole text must be consumed: "1-2" passes the character check, but the conversion stops
    // at the second sign and it is rejected. This comes before the range test, so a malformed text
    // is not reported as an overflow.
    if (r.ptr != last) return false;
    // The limit is the largest finite float. "1e39" is an ordinary double but exceeds it, so it is
    // reported as out of range instead of being narrowed.
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(d) || std::fabs(d) > 3.4028234663852886e38) {
        out_of_range = true;
        return false;
    }
    if (r.ec != std::errc()) return false;
    value = static_cast<float>(d);
    return true;
}

std::string StepOffsetText(const std::string& text, int32_t delta)
{
    float v = 0;
    bool overflow = false;
    if (!ParseOffsetText(text, v, overflow)) return text;
    const float stepped = v + static_cast<float>(delta);
    // Both bounds are exclusive: "2.5" stepped up gives "3.5", while "999" stepped up would reach
    // 1000 and so stays "999".
    if (stepped > -1000 && stepped < 1000) return ShortestText(stepped);
    return text;
}

fomPrintSetup::fomPrintSetup(QWidget* parent) : QDialog(parent)
{
    setObjectName("fomPrintSetup");
    setWindowTitle("プリンタの設定");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Modal however it is shown: the printer it sets is the one the other windows print on.
    setWindowModality(Qt::ApplicationModal);

    auto* fraPrinter = new QGroupBox("プリンタ", this);
    fraPrinter->setObjectName("fraPrinter");
    auto* lblName = new QLabel("プリンタ名(&P)：", fraPrinter);
    cboPrinterName = new QComboBox(fraPrinter);
    cboPrinterName->setObjectName("cboPrinterName");
    cboPrinterName->setMinimumWidth(240);
    lblName->setBuddy(cboPrinterName);
    cmdPrinterProperties = new QPushButton("...", fraPrinter);
    cmdPrinterProperties->setObjectName("cmdPrinterProperties");
    cmdPrinterProperties->setFixedWidth(32);
    auto* lblPlace = new QLabel("場所：", fraPrinter);
    lblPortName = new QLabel(fraPrinter);
    lblPortName->setObjectName("lblPortName");
    auto* gp = new QGridLayout(fraPrinter);
    gp->addWidget(lblName, 0, 0);
    gp->addWidget(cboPrinterName, 0, 1);
    gp->addWidget(cmdPrinterProperties, 0, 2);
    gp->addWidget(lblPlace, 1, 0);
    gp->addWidget(lblPortName, 1, 1, 1, 2);

    auto* fraOfset = new QGroupBox("印刷位置の微調整", this);
    fraOfset->setObjectName("fraOfset");
    auto* lblX = new QLabel("左右方向(&H)：", fraOfset);
    txtXOfset = new QLineEdit("0", fraOfset);
    txtXOfset->setObjectName("txtXOfset");
    // The limit counts the sign and the decimal point too: "-12.5" just fits.
    txtXOfset->setMaxLength(5);
    txtXOfset->setFixedWidth(64);
    lblX->setBuddy(txtXOfset);
    auto* lblY = new QLabel("上下方向(&V)：", fraOfset);
    txtYOfset = new QLineEdit("0", fraOfset);
    txtYOfset->setObjectName("txtYOfset");
    txtYOfset->setMaxLength(5);
    txtYOfset->setFixedWidth(64);
    lblY->setBuddy(txtYOfset);
    cmdResetOfset = new QPushButton("リセット(&R)", fraOfset);
    cmdResetOfset->setObjectName("cmdResetOfset");
    auto* go = new QGridLayout(fraOfset);
    go->addWidget(lblX, 0, 0);
    go->addWidget(txtXOfset, 0, 1);
    go->addWidget(new QLabel("ミリ", fraOfset), 0, 2);
    go->addWidget(cmdResetOfset, 0, 3);
    go->addWidget(lblY, 1, 0);
    go->addWidget(txtYOfset, 1, 1);
    go->addWidget(new QLabel("ミリ", fraOfset), 1, 2);
    go->addWidget(new QLabel("※ 右下がプラス方向です。", fraOfset), 2, 0, 1, 4);

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel = new QPushButton("キャンセル", this);
    cmdCancel->setObjectName("cmdCancel");
    // Without auto-default, Cancel does not become the button that Enter presses when it gets the
    // focus; OK stays the default.
    cmdCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* all = new QVBoxLayout(this);
    all->addWidget(fraPrinter);
    all->addWidget(fraOfset);
    all->addLayout(buttons);

    // activated fires only for a choice by the user, not for setCurrentIndex, so code that selects
    // a printer has to update the port label itself.
    connect(cboPrinterName, qOverload<int>(&QComboBox::activated), this, [this] { cboPrinterName_Click(); });
    connect(cmdPrinterProperties, &QPushButton::clicked, this, [this] { cmdPrinterProperties_Click(); });
    connect(cmdResetOfset, &QPushButton::clicked, this, [this] { cmdResetOfset_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    txtXOfset->installEventFilter(this);
    txtYOfset->installEventFilter(this);

    // Runs last because it fills the controls created above. Its message about a silent print
    // service therefore appears before the dialog itself is shown.
    Form_Load();
}

void fomPrintSetup::Form_Load()
{
    FillPrinterList();
    float x = Settings.Printer.XOfset, y = Settings.Printer.YOfset;
    // An infinite or NaN offset in the settings is shown as 0, since ParseOffsetText would refuse
    // its text when OK is pressed.
    txtXOfset->setText(Q(ShortestText(std::isfinite(x) ? x : 0)));
    txtYOfset->setText(Q(ShortestText(std::isfinite(y) ? y : 0)));
}

void fomPrintSetup::FillPrinterList()
{
    cboPrinterName->clear();
    // The stored printer is preselected; with none stored, the one printing would use now takes
    // its place.
    std::string wanted = Settings.Printer.DeviceName;
    if (wanted.empty()) wanted = CurrentPrinterDeviceName();
    std::vector<PrinterQueue> queues;
    // If the queues cannot be listed, the list stays empty and the dialog still opens for the
    // offsets.
    try {
        queues = Printers().Printers();
    } catch (...) {
    }
    int chosen = -1;
    for (const PrinterQueue& q : queues) {
        cboPrinterName->addItem(Q(q.Name));
        if (q.Name == wanted) chosen = cboPrinterName->count() - 1;
    }
    // Qt selects the first item added to an empty combo box. Setting the index explicitly, to -1
    // when the wanted printer is not listed, keeps OK from storing a printer nobody chose.
    cboPrinterName->setCurrentIndex(chosen);
    lblPortName->clear();
    if (chosen >= 0) cboPrinterName_Click();
    // The offsets can still be set; the user is told why no printer is listed.
    if (PrintServiceSilent()) {
        serviceAnswered_ = false;
        platform::MsgBox(NoPrinterText(), platform::vbOKOnly);
    }
}

void fomPrintSetup::cboPrinterName_Click()
{
    lblPortName->setText(Q(GetPrinterPort(S(cboPrinterName->currentText()))));
}

void fomPrintSetup::cmdPrinterProperties_Click()
{
    // Without a settings program on the desktop the button would do nothing: the user is told.
    if (ShowPrinterProperties(this, S(cboPrinterName->currentText())) != 0)
        platform::MsgBox("プリンタのプロパティを表示できません。プリンタの設定を開くプログラムが見つかりません。",
                         platform::vbExclamation | platform::vbOKOnly);
}

// Changes only the texts; the settings keep their offsets until OK is pressed.
void fomPrintSetup::cmdResetOfset_Click()
{
    txtXOfset->setText("0");
    txtYOfset->setText("0");
}

void fomPrintSetup::ShowInvalidValue(const std::string& name)
{
    platform::MsgBox(name + "の値が不正です", platform::vbExclamation | platform::vbOKOnly);
}

// Checks the horizontal offset, then the vertical one, and stops at the first that fails, leaving
// the dialog open. The printer is handled only once both are valid.
void fomPrintSetup::cmdOK_Click()
{
    float v = 0;
    bool overflow = false;
    // A number too large for a single value is an error of its own, reported with its
    // description; the dialog stays open as with a text that is no number.
    if (!ParseOffsetText(S(txtXOfset->text()), v, overflow)) {
        if (overflow)
            platform::MsgBox("オーバーフローしました。", platform::vbExclamation | platform::vbOKOnly);
        else
            ShowInvalidValue("左右方向");
        return;
    }
    Settings.Printer.XOfset = v;
    if (!ParseOffsetText(S(txtYOfset->text()), v, overflow)) {
        if (overflow)
            platform::MsgBox("オーバーフローしました。", platform::vbExclamation | platform::vbOKOnly);
        else
            ShowInvalidValue("上下方向");
        return;
    }
    Settings.Printer.YOfset = v;
    // With no printer selected, the stored device name and the current printer stay as they are,
    // so the offsets can be saved alone.
    if (cboPrinterName->currentIndex() >= 0) {
        const std::string name = S(cboPrinterName->currentText());
        Settings.Printer.DeviceName = name;
        // The printer is selected again only when the name differs from the current one.
        if (name != PrnCurrentPrinterName()) PrnSelectPrinter(name);
    }
    accept();
}

bool fomPrintSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == txtXOfset || watched == txtYOfset)) {
        auto* box = static_cast<QLineEdit*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            box->setText(Q(StepOffsetText(S(box->text()), key == Qt::Key_Up ? 1 : -1)));
            // Reporting the key as handled keeps the line edit from processing it as well; other
            // keys go on to it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool ShowPrintSetupDialog(QWidget* owner)
{
    fomPrintSetup dlg(owner);
    // The flag is read while the dialog still exists. By then cmdOK_Click has already written the
    // settings, so false after OK means only that the service was silent, not that nothing was
    // saved.
    return dlg.exec() == QDialog::Accepted && dlg.ServiceAnswered();
}
