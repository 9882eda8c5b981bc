/*
 * Collects what a print job needs (files, template, paper, start slot, copies, quality, fit,
 * rotation), shows a sample of the chosen template, and hands the job to the preview window or the
 * printer. Open splits the caller's files into four lists, InitPrintOut fills the controls from
 * Settings.Printer, and the handlers then keep the sample and the facts below it in step with the
 * choices. GetPrintParam is the one gate between controls and job: both preview and print pass
 * through it. While a print runs, printing_ is true and closing the dialog turns into a stop
 * request in cancelRequest_. The settings are written back after a print that did not fail.
 */
#include "fomPrintOut.h"
#include "DriveTable.h"

#include "CatalogueState.h"
#include "DialogFit.h"
#include "FormCommon.h"
#include "PictureBox.h"
#include "PrnPreviewBox.h"
#include "SystemServices.h"
#include "fomPreView.h"
#include "fomPrintSetup.h"
#include "modFileListCtrl.h"
#include "modPTemp.h"
#include "modPrintPage.h"
#include "modPrinterApi.h"
#include "modSettings.h"
#include "modShellEx.h"
#include "modStdLib.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The source entries of cboSrcFile, in list order, with the value each carries.
struct SourceEntry {
    const char* text;
    int32_t value;
};
// The order and the values both matter. InitPrintOut picks entries by position (0 and 2, the two
// picture entries), while SourceList goes by the value: an odd value means the selected files, an
// even one the shown files, and 2 or more keeps to pictures. A new entry needs a case in
// SourceList, whose default takes unknown values for the selected pictures.
constexpr SourceEntry kSources[] = {
    {"表示中の画像ファイル", 2},
    {"表示中のすべてのファイル", 0},
    {"選択中の画像ファイル", 3},
    {"選択中のすべてのファイル", 1},
};

struct QualityEntry {
    const char* text;
    int32_t value;
};
// The values are the codes kept in Settings.Printer.PrintQuality and passed on to the print. The
// first entry is also the fallback of SetQualityList for a stored code that is not in this table.
constexpr QualityEntry kQualities[] = {
    {"ドラフト印刷", -1}, {"低品質", -2}, {"中品質", -3}, {"高品質", -4}};

// A box's text as a whole number: blanks around it allowed, "." as the decimal point under any
// locale, halves to even; false when it is no number or beyond 32 bits.
bool WholeNumber(const std::string& text, int32_t& out)
{
    const std::optional<double> value = kvform::NumericValue(text);
    if (!value) return false;
    const std::optional<int32_t> whole = kvform::WholeNumber(*value);
    // On both failures out keeps its old value, so callers must set their own fallback: 1 where
    // the text is merely shown, 0 in GetPrintParam so that its range check refuses it.
    if (!whole) return false;
    out = *whole;
    return true;
}


// A size as plain decimals, never with an exponent: 100000, 0.5, 210.25.
std::string PlainNumber(double v)
{
    char buf[400]; // the longest double in fixed notation has 309 digits before the point
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    // A failed conversion gives an empty string. The characters in buf have no terminating zero,
    // hence the string built from the two pointers.
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

} // namespace

// Steps the number in a text box and holds it within low and high. Text that is no number comes
// back unchanged, so an arrow key does not wipe out what the user is typing. With the range 1 to
// 999, "999" stepped by 1 stays "999", and "5000" stepped by -1 becomes "999".
std::string StepNumText(const std::string& text, int32_t step, int32_t low, int32_t high)
{
    int32_t v = 0;
    if (!WholeNumber(text, v)) return text;
    // Added in 64 bits, since 2147483647 plus 1 would overflow a 32-bit integer before the limits
    // could be applied.
    int64_t n = static_cast<int64_t>(v) + step;
    if (n < low) n = low;
    if (n > high) n = high;
    return std::to_string(n);
}

// Builds the controls once; their contents are set afresh by InitPrintOut at each opening. The
// signals are connected last, so nothing set during the building reaches a handler while later
// controls are still null.
fomPrintOut::fomPrintOut(QWidget* owner) : QDialog(owner)
{
    setObjectName("fomPrintOut");
    setWindowTitle("画像の印刷");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Modal from its first showing: the files it offers are those of the list as it opened, so
    // the main window (its menus, the tree, the list) takes no input while it is open. Modality
    // counts only when set before a window shows.
    setWindowModality(Qt::ApplicationModal);

    picPanel = new QFrame(this);
    picPanel->setObjectName("picPanel");

    auto* lblSrc = new QLabel("画像ファイル(&S)：", picPanel);
    cboSrcFile = new QComboBox(picPanel);
    cboSrcFile->setObjectName("cboSrcFile");
    lblSrc->setBuddy(cboSrcFile);
    lblSrcFileNum = new QLabel(picPanel);
    lblSrcFileNum->setObjectName("lblSrcFileNum");

    auto* fraTemp = new QGroupBox("印刷様式(&P)", picPanel);
    lstPTemp = new QListWidget(fraTemp);
    lstPTemp->setObjectName("lstPTemp");
    lstPTemp->setMinimumWidth(170);
    picPTemp = new QFrame(fraTemp);
    picPTemp->setObjectName("picPTemp");
    picPTemp->setFrameShape(QFrame::StyledPanel);
    picPTemp->setFixedSize(200, 200);
    picPaper = new PrnPreviewBox(picPTemp);
    picPaper->setObjectName("picPaper");
    picPaper->SetBackColor(0xFFFFFF);
    // Never shown: it is the work box lent to DrawPTempSample for the sample and to PrintOutFiles
    // for the print.
    picTmp = new PictureBox(this);
    picTmp->setObjectName("picTmp");
    picTmp->hide();

    // Adds one row of the facts table, a caption and an empty label. The label comes in as a
    // reference to the member pointer, so the call also sets the member that ShowTempInfo fills
    // later.
    auto fact = [&](const char* caption, QLabel*& label, const char* name, QGridLayout* g, int row) {
        g->addWidget(new QLabel(caption, fraTemp), row, 0);
        label = new QLabel(fraTemp);
        label->setObjectName(name);
        g->addWidget(label, row, 1);
    };
    auto* facts = new QGridLayout;
    fact("様式ファイル名：", lblFileName, "lblFileName", facts, 0);
    fact("説明：", lblDescription, "lblDescription", facts, 1);
    fact("用紙サイズ：", lblPaperSize, "lblPaperSize", facts, 2);
    fact("用紙方向：", lblPaperOrientation, "lblPaperOrientation", facts, 3);
    fact("１ページの画像枚数：", lblPhotoNumber, "lblPhotoNumber", facts, 4);
    fact("印刷するページ数：", lblPaperNum, "lblPaperNum", facts, 5);
    lblDescription->setWordWrap(true);
    auto* tempRow = new QHBoxLayout;
    tempRow->addWidget(lstPTemp);
    tempRow->addWidget(picPTemp);
    auto* tempBox = new QVBoxLayout(fraTemp);
    tempBox->addLayout(tempRow);
    tempBox->addLayout(facts);

    auto* lblPaper = new QLabel("用紙選択(&Y)：", picPanel);
    cboPaperSize = new QComboBox(picPanel);
    cboPaperSize->setObjectName("cboPaperSize");
    lblPaper->setBuddy(cboPaperSize);
    lblPaperName = new QLabel(picPanel);
    lblPaperName->setObjectName("lblPaperName");
    auto* lblOfs = new QLabel("印刷開始位置(&O)：", picPanel);
    txtTempOfs = new QLineEdit("1", picPanel);
    txtTempOfs->setObjectName("txtTempOfs");
    txtTempOfs->setFixedWidth(56);
    lblOfs->setBuddy(txtTempOfs);
    lblTempOfs = new QLabel(picPanel);
    lblTempOfs->setObjectName("lblTempOfs");
    auto* lblCopies = new QLabel("印刷部数(&C)：", picPanel);
    txtCopies = new QLineEdit("1", picPanel);
    txtCopies->setObjectName("txtCopies");
    txtCopies->setFixedWidth(56);
    lblCopies->setBuddy(txtCopies);
    auto* lblQuality = new QLabel("印刷品質(&Q)：", picPanel);
    cboPrintQualty = new QComboBox(picPanel);
    cboPrintQualty->setObjectName("cboPrintQualty");
    lblQuality->setBuddy(cboPrintQualty);

    auto* fraFit = new QGroupBox("画像の合わせ方：", picPanel);
    const char* fits[] = {"枠に内接(&I)", "縦横を拡大(&Z)", "画像の端をカット(&T)"};
    auto* fitBox = new QVBoxLayout(fraFit);
    for (int i = 0; i < 3; ++i) {
        // The index is the fit itself: GetPrintParam takes it as p.Fit, and InitPrintOut checks
        // the button numbered by the stored FittMode. Moving a caption in fits would change the
        // meaning of stored settings.
        optFitt[i] = new QRadioButton(fits[i], fraFit);
        optFitt[i]->setObjectName(QString("optFitt%1").arg(i));
        fitBox->addWidget(optFitt[i]);
    }
    chkAutoRotation = new QCheckBox("大きく印刷できる時は画像を自動回転する(&A)", picPanel);
    chkAutoRotation->setObjectName("chkAutoRotation");
    chkAutoRotation->setChecked(true);
    // The two direction buttons get a parent of their own because Qt makes radio buttons exclusive
    // among those with the same parent.
    auto* rotBox = new QWidget(picPanel);
    auto* rotRow = new QHBoxLayout(rotBox);
    rotRow->setContentsMargins(20, 0, 0, 0);
    optRotation[0] = new QRadioButton("左 90°(&L)", rotBox);
    optRotation[1] = new QRadioButton("右 90°(&R)", rotBox);
    optRotation[0]->setObjectName("optRotation0");
    optRotation[1]->setObjectName("optRotation1");
    optRotation[0]->setChecked(true);
    rotRow->addWidget(optRotation[0]);
    rotRow->addWidget(optRotation[1]);
    rotRow->addStretch();

    cmdExit = new QPushButton("印刷開始", this);
    cmdExit->setObjectName("cmdExit");
    cmdExit->setDefault(true);
    cmdPreView = new QPushButton("プレビュー(&V)", this);
    cmdPreView->setObjectName("cmdPreView");
    cmdPrintSetup = new QPushButton("プリンタの設定(&E)...", this);
    cmdPrintSetup->setObjectName("cmdPrintSetup");
    cmdCancel = new QPushButton("キャンセル", this);
    cmdCancel->setObjectName("cmdCancel");
    // Without this, a focused button would become the default one and take Enter from cmdExit.
    for (QPushButton* b : {cmdPreView, cmdPrintSetup, cmdCancel}) b->setAutoDefault(false);

    auto* srcRow = new QHBoxLayout;
    srcRow->addWidget(lblSrc);
    srcRow->addWidget(cboSrcFile, 1);
    srcRow->addWidget(lblSrcFileNum);
    auto* opts = new QGridLayout;
    opts->addWidget(lblPaper, 0, 0);
    opts->addWidget(cboPaperSize, 0, 1);
    opts->addWidget(lblPaperName, 0, 2);
    opts->addWidget(lblOfs, 1, 0);
    opts->addWidget(txtTempOfs, 1, 1, Qt::AlignLeft);
    opts->addWidget(lblTempOfs, 1, 2);
    opts->addWidget(lblCopies, 2, 0);
    opts->addWidget(txtCopies, 2, 1, Qt::AlignLeft);
    opts->addWidget(lblQuality, 3, 0);
    opts->addWidget(cboPrintQualty, 3, 1);
    auto* panel = new QVBoxLayout(picPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(srcRow);
    panel->addWidget(fraTemp);
    panel->addLayout(opts);
    panel->addWidget(fraFit);
    panel->addWidget(chkAutoRotation);
    panel->addWidget(rotBox);
    // The controls scroll where the screen is too small for the dialog; the command buttons stand
    // below them, always in view.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdPrintSetup);
    buttons->addStretch();
    buttons->addWidget(cmdPreView);
    buttons->addWidget(cmdExit);
    buttons->addWidget(cmdCancel);
    scrPanel = kvform::ScrollingBody(this, picPanel, buttons);
    scrPanel->setObjectName("scrPanel");
    // The command buttons, outside the panel, are disabled with it while a print runs.
    kvform::EnableWith(picPanel, {cmdExit, cmdPreView, cmdPrintSetup});

    // activated and clicked come from the user's actions and not from setCurrentIndex or
    // setChecked. Code that sets these controls therefore has to call the handler itself, as
    // InitPrintOut does.
    connect(cboSrcFile, qOverload<int>(&QComboBox::activated), this, [this] { cboSrcFile_Click(); });
    // Unlike activated, this signal also fires when code changes the row, so SetPTempList blocks
    // it while it refills the list.
    connect(lstPTemp, &QListWidget::currentRowChanged, this, [this] { lstPTemp_Click(); });
    connect(cboPaperSize, qOverload<int>(&QComboBox::activated), this, [this] { cboPaperSize_Click(); });
    connect(chkAutoRotation, &QCheckBox::clicked, this, [this] { chkAutoRotation_Click(); });
    connect(txtTempOfs, &QLineEdit::textChanged, this, [this] { ShowTempInfo(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdPreView, &QPushButton::clicked, this, [this] { cmdPreView_Click(); });
    connect(cmdPrintSetup, &QPushButton::clicked, this, [this] { cmdPrintSetup_Click(); });
    txtCopies->installEventFilter(this);
    txtTempOfs->installEventFilter(this);
    // The filter sits on the viewport, not the list, because a Qt item view receives its mouse
    // events there.
    lstPTemp->viewport()->installEventFilter(this);
}

// Maps a value of kSources to its list. The reference is to a member that the next Open clears, so
// a caller that needs the files longer must copy them, as GetPrintParam does.
const std::vector<int32_t>& fomPrintOut::SourceList(int32_t value) const
{
    switch (value) {
    case 0: return shownFiles_;
    case 1: return selFiles_;
    case 2: return shownPics_;
    default: return selPics_;
    }
}

// Prepares the dialog for a new set of files and shows it without waiting for an answer; View adds
// the waiting. The lists must be filled before InitPrintOut runs, since it picks the first source
// by whether any selected picture exists.
void fomPrintOut::Open(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs,
                       int32_t pnSFID)
{
    // Stands for "nothing printed" until cmdExit_Click sets 0, so every other way of closing
    // returns -1 from View.
    result_ = -1;
    shownFiles_.clear();
    selFiles_.clear();
    shownPics_.clear();
    selPics_.clear();
    auto take = [](const std::vector<int32_t>& in, int32_t n, std::vector<int32_t>& files, std::vector<int32_t>& pics) {
        // The caller's count is held to what the vector has: 5 for a vector of 3 takes 3, and a
        // negative count takes none.
        const size_t count = static_cast<size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(in.size())));
        for (size_t i = 0; i < count; ++i) {
            if (!IsFIDExist(in[i])) continue;
            files.push_back(in[i]);
            // A picture goes into both lists, so the picture lists are subsets of the file lists
            // in the same order.
            if (FL_GetPmd(in[i]) > 0) pics.push_back(in[i]);
        }
    };
    take(pSFIDs, pnSFID, selFiles_, selPics_);
    take(pFFIDs, pnFFID, shownFiles_, shownPics_);
    InitPrintOut();
    // Placed over the owner inside the screen as it shows, and again once framed; modal as it
    // shows (set when it was made).
    show();
    // The sample is drawn to the size the frame has once the window is laid out.
    lstPTemp_Click();
}

void fomPrintOut::PlaceInArea(const QRect& area) { kvform::FitInArea(this, area); }

// Returns 0 after a print that did not fail and -1 when the dialog closed without one. exec blocks
// here until done is called, by the print or by a cancel.
int32_t fomPrintOut::View(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs,
                          int32_t pnSFID)
{
    Open(pFFIDs, pnFFID, pSFIDs, pnSFID);
    exec();
    return result_;
}

// Puts every control into its starting state from the stored settings. The paper and template
// lists are read again at each opening, so a changed printer or template folder shows up. The
// sample is drawn at the end, when the paper, start slot and template it depends on are all in
// place.
void fomPrintOut::InitPrintOut()
{
    photoNumbers_ = 0;
    cboSrcFile->clear();
    for (const SourceEntry& e : kSources) cboSrcFile->addItem(e.text, e.value);
    cboSrcFile->setCurrentIndex(selPics_.empty() ? 0 : 2);
    // Called by hand because setCurrentIndex does not raise activated; it sets srcCount_, which
    // the page count needs.
    cboSrcFile_Click();
    SetQualityList(Settings.Printer.PrintQuality);
    SetPaperList(Settings.Printer.PaperSize);
    SetPTempList(Settings.Printer.PTempFileName);
    txtTempOfs->setText("1");
    txtCopies->setText("1");
    // The stored values are those GetPrintParam produces: 0 for no rotation, 1 for left, 3 for
    // right. An unknown value is treated as 1. With rotation off, the left button is still
    // checked, so switching it on again has a direction ready.
    if (Settings.Printer.AutoRotation == 3) {
        chkAutoRotation->setChecked(true);
        optRotation[1]->setChecked(true);
    } else if (Settings.Printer.AutoRotation == 0) {
        chkAutoRotation->setChecked(false);
        optRotation[0]->setChecked(true);
    } else {
        chkAutoRotation->setChecked(true);
        optRotation[0]->setChecked(true);
    }
    chkAutoRotation_Click();
    // A stored fit outside the three buttons leaves the first chosen, so that the dialog always
    // prints with a fit it offers.
    const int32_t fit = Settings.Printer.FittMode;
    optFitt[(fit >= 0 && fit <= 2) ? fit : 0]->setChecked(true);
    // Needed because SetPTempList chose its row with the list's signals blocked, so no handler has
    // drawn the sample yet.
    lstPTemp_Click();
}

// Refills the template list and selects the row whose full path matches the wanted one. The first
// match wins, and without a match the first row is taken. When no template is found the list stays
// empty, no row is current, and GetPrintParam then refuses to go on.
void fomPrintOut::SetPTempList(const std::string& wanted)
{
    // clear and setCurrentRow would otherwise raise currentRowChanged and run lstPTemp_Click on a
    // half-filled list.
    QSignalBlocker block(lstPTemp);
    lstPTemp->clear();
    tempNames_.clear();
    tempFiles_.clear();
    const int32_t n = GetPTempList(PTempPath, tempNames_, tempFiles_);
    if (n <= 0) {
        tempNames_.clear();
        tempFiles_.clear();
        return;
    }
    int chosen = 0;
    bool found = false;
    for (size_t i = 0; i < tempNames_.size(); ++i) {
        auto* item = new QListWidgetItem(Q(tempNames_[i]), lstPTemp);
        // The row carries its index into tempFiles_, which TemplatePathOfRow uses to find the
        // file.
        item->setData(Qt::UserRole, static_cast<int>(i));
        if (!found && FileNameComp(PTempPath + tempFiles_[i], wanted) == 0) {
            chosen = static_cast<int>(i);
            found = true;
        }
    }
    lstPTemp->setCurrentRow(chosen);
}

void fomPrintOut::SetQualityList(int32_t wanted)
{
    cboPrintQualty->clear();
    int chosen = 0;
    for (const QualityEntry& e : kQualities) {
        cboPrintQualty->addItem(e.text, e.value);
        if (e.value == wanted) chosen = cboPrintQualty->count() - 1;
    }
    cboPrintQualty->setCurrentIndex(chosen);
}

// Lists the papers of the current printer behind two fixed entries, "変更しない" (0) and "自動選択" (-1). A
// wanted code that the printer does not offer falls back to 自動選択, which is why chosen starts at 1.
void fomPrintOut::SetPaperList(int32_t wanted)
{
    // No printer chosen yet: the desktop's default, asked now rather than at the start.
    const std::string device =
        Settings.Printer.DeviceName.empty() ? CurrentPrinterDeviceName() : Settings.Printer.DeviceName;
    const std::string port = GetPrinterPort(device);
    std::vector<std::string> names;
    std::vector<int16_t> codes;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    const int32_t n = GetPaperList(names, codes, sizes, device, port);
    cboPaperSize->clear();
    cboPaperSize->addItem("変更しない", 0);
    cboPaperSize->addItem("自動選択", -1);
    // Stops at the shortest of the returned count and the two vectors, so a failed query with a
    // negative count adds nothing and the two fixed entries remain.
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(names.size()) && i < static_cast<int32_t>(codes.size()); ++i)
        cboPaperSize->addItem(Q(names[static_cast<size_t>(i)]), static_cast<int>(codes[static_cast<size_t>(i)]));
    int chosen = 1;
    for (int i = 0; i < cboPaperSize->count(); ++i)
        if (cboPaperSize->itemData(i).toInt() == wanted) chosen = i; // the last such entry
    cboPaperSize->setCurrentIndex(chosen);
    // A service that did not answer is said once the dialog is up, after the questions that
    // follow have had that answer at once.
    if (PrintServiceSilent())
        QTimer::singleShot(0, this, [text = NoPrinterText()] { platform::MsgBox(text, platform::vbOKOnly); });
}

// Gives the full path of a row's template, or an empty string when the row does not exist (such as
// -1 for no current row) or its index is outside tempFiles_. Callers test for the empty path.
std::string fomPrintOut::TemplatePathOfRow(int row) const
{
    const QListWidgetItem* item = lstPTemp->item(row);
    if (!item) return {};
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || index >= static_cast<int>(tempFiles_.size())) return {};
    return PTempPath + tempFiles_[static_cast<size_t>(index)];
}

void fomPrintOut::cboSrcFile_Click()
{
    const int32_t value = cboSrcFile->currentIndex() >= 0 ? cboSrcFile->currentData().toInt() : 2;
    // Must be set before ShowTempInfo, which works out the number of pages from it.
    srcCount_ = static_cast<int32_t>(SourceList(value).size());
    lblSrcFileNum->setText(Q(GroupedInt(srcCount_) + " 個のファイル"));
    ShowTempInfo();
}

// Redraws the sample for the current template, paper and start slot, then refreshes the facts. It
// also serves as the general refresh after a change of paper or printer. With no current row it
// leaves everything as it is.
void fomPrintOut::lstPTemp_Click()
{
    const int row = lstPTemp->currentRow();
    if (row < 0) return;
    PrintJobRec job;
    job.TemplatePath = TemplatePathOfRow(row);
    int32_t start = 1;
    if (!WholeNumber(S(txtTempOfs->text()), start)) start = 1;
    job.StartSlot = start;
    job.DeviceName = Settings.Printer.DeviceName;
    // Without a current entry the paper counts as -1, the value of 自動選択.
    job.PaperCode = static_cast<int16_t>(cboPaperSize->currentIndex() >= 0 ? cboPaperSize->currentData().toInt() : -1);
    job.XOffset = Settings.Printer.XOfset;
    job.YOffset = Settings.Printer.YOfset;
    job.WorkBox = picTmp;

    // Hidden while it is moved, drawn and moved again, so the user does not see the steps in
    // between.
    picPaper->hide();
    const int innerW = picPTemp->contentsRect().width(), innerH = picPTemp->contentsRect().height();
    // The box first gets 95 % of the frame's inside as the room to draw in. An inside 198 wide
    // gives 188.1, rounded to 188, with (198 - 188) / 2 = 5 left on each side.
    const int w = static_cast<int>(std::nearbyint(innerW * 0.95)), h = static_cast<int>(std::nearbyint(innerH * 0.95));
    picPaper->Move((innerW - w) / 2, (innerH - h) / 2, w, h);
    DrawPTempSample(*picPaper, job, chosen_.Get(job.TemplatePath));
    // Read after the drawing, because nothing in this method sets job.PaperName. A code above 0 is
    // already named in the combo box, so the label is used for the 0 and -1 entries alone.
    lblPaperName->setText(job.PaperCode > 0 ? QString() : Q(job.PaperName));
    // Centred a second time by the size the box has after the drawing, which need not be the one
    // given above.
    picPaper->Move((innerW - picPaper->Width()) / 2 + picPTemp->contentsRect().left(),
                   (innerH - picPaper->Height()) / 2 + picPTemp->contentsRect().top(), picPaper->Width(),
                   picPaper->Height());
    picPaper->show();
    ShowTempInfo();
    update();
}

void fomPrintOut::lstPTemp_DblClick()
{
    const std::string path = TemplatePathOfRow(lstPTemp->currentRow());
    if (!path.empty()) ShellExecOpen(path, 1);
}

void fomPrintOut::cboPaperSize_Click() { lstPTemp_Click(); }

void fomPrintOut::chkAutoRotation_Click()
{
    const bool on = chkAutoRotation->isChecked();
    optRotation[0]->setEnabled(on);
    optRotation[1]->setEnabled(on);
}

// Fills the facts of the chosen template and keeps photoNumbers_, the highest start slot allowed.
// It runs at each change of the source, the template or the start slot text, so it must cope with
// half-typed numbers and shows no message.
void fomPrintOut::ShowTempInfo()
{
    // Zero until a template is read. GetPrintParam then refuses every start slot, so a template
    // that cannot be read is not printed.
    photoNumbers_ = 0;
    const int row = lstPTemp->currentRow();
    if (row < 0) return;
    const std::string path = TemplatePathOfRow(row);
    // The shared pointer keeps the template alive while it is read here; done drops the dialog's
    // own hold on it.
    const std::shared_ptr<const PTempRec> t = chosen_.Get(path);
    if (!t) {
        for (QLabel* l : {lblFileName, lblDescription, lblPaperOrientation, lblPaperSize, lblPhotoNumber, lblPaperNum, lblTempOfs})
            l->clear();
        return;
    }
    const PTempInfoRec info = PTempInfoOf(*t);
    lblFileName->setText(Q(platform::NameForPeople(PathFileName(path))));
    lblDescription->setText(Q(info.Description));
    if (info.Orientation == 0) lblPaperOrientation->setText("プリンタ規定値");
    else if (info.Orientation == 1) lblPaperOrientation->setText("縦");
    else if (info.Orientation == 2) lblPaperOrientation->setText("横");
    int32_t start = 1;
    if (!WholeNumber(S(txtTempOfs->text()), start)) start = 1;
    if (start < 1) start = 1;
    // The start is bent into range for the page count alone; the box keeps the user's text. With 8
    // slots, 20 counts as 8 here, whereas GetPrintParam rejects 20 with a message.
    if (start > info.PhotoNumbers) start = info.PhotoNumbers;
    photoNumbers_ = info.PhotoNumbers;
    lblPaperSize->setText(Q(info.PaperName + " (" + PlainNumber(info.PaperWidth) + " x " + PlainNumber(info.PaperHeight) + ")"));
    lblPhotoNumber->setText(Q(std::to_string(info.PhotoNumbers) + " 枚 (" + std::to_string(info.FramesInUse) + " ヶ所)"));
    lblPaperNum->setText(Q(std::to_string(PrintPageCount(start, srcCount_, info.PhotoNumbers)) + " ページ"));
    lblTempOfs->setText(Q("(" + (info.PhotoNumbers <= 1 ? std::to_string(info.PhotoNumbers)
                                                           : "1 ～ " + std::to_string(info.PhotoNumbers)) + ")"));
}

// Reads the controls into p and checks them; 0 means p is complete. On -1 p may be partly filled
// and must not be used. Missing files, a bad start slot and a bad number of copies are told to the
// user, while the other refusals are silent.
int32_t fomPrintOut::GetPrintParam(PrintParam& p)
{
    const int32_t value = cboSrcFile->currentIndex() >= 0 ? cboSrcFile->currentData().toInt() : 2;
    p.FIDs = SourceList(value);
    p.Count = static_cast<int32_t>(p.FIDs.size());
    if (p.Count <= 0) {
        platform::MsgBox("画像ファイルが選択されていません。", platform::vbExclamation);
        return -1;
    }
    const int row = lstPTemp->currentRow();
    if (row < 0) return -1;
    p.Path = TemplatePathOfRow(row);
    // The file is looked for again because it may have gone since the list was filled.
    if (p.Path.empty() || !IsFileExist(p.Path)) return -1;
    p.Rotation = !chkAutoRotation->isChecked() ? 0 : (optRotation[1]->isChecked() ? 3 : 1);
    if (cboPrintQualty->currentIndex() < 0) return -1;
    p.Quality = cboPrintQualty->currentData().toInt();
    // Text that is no number becomes 0, so the range check below handles it with the same message
    // as a number out of range.
    if (!WholeNumber(S(txtTempOfs->text()), p.Start)) p.Start = 0;
    if (p.Start < 1 || p.Start > photoNumbers_) {
        platform::MsgBox("印刷開始位置の値が不正です。", platform::vbExclamation);
        return -1;
    }
    if (!WholeNumber(S(txtCopies->text()), p.Copies)) p.Copies = 0;
    if (p.Copies < 1 || p.Copies > 999) {
        platform::MsgBox("印刷部数の値が不正です。", platform::vbExclamation);
        return -1;
    }
    p.Fit = 0;
    for (int i = 0; i < 3; ++i)
        if (optFitt[i]->isChecked()) p.Fit = i;
    if (cboPaperSize->currentIndex() < 0) return -1;
    p.Paper = static_cast<int16_t>(cboPaperSize->currentData().toInt());
    return 0;
}

// Passes the parameters to the global function of the same name; without the leading :: the member
// would be looked up instead. The callback lets the print ask whether cancelRequest_ has been set
// meanwhile by Cancel, Esc or the close box.
int32_t fomPrintOut::PrintOutFiles(const PrintParam& p)
{
    return ::PrintOutFiles(p.Path, p.Rotation, p.Fit, p.Quality, p.Start, p.Copies, p.Paper, p.FIDs, p.Count, picTmp,
                           [this] { return cancelRequest_; });
}

// Prints after the checks and two questions, and closes the dialog when the print did not fail.
// Any refusal or negative result leaves it open with the choices still in place.
void fomPrintOut::cmdExit_Click()
{
    // Keeps a second print from starting inside the first, should the click arrive while one is
    // running.
    if (printing_) return;
    PrintParam p;
    if (GetPrintParam(p) != 0) return;
    if (platform::MsgBox("現在の設定で印刷を開始します。宜しいですか？", platform::vbOKCancel) != platform::vbOK) return;
    // A stopped printer would hold the job: sent only when the user says so.
    if (!ConfirmPrintQueue(Settings.Printer.DeviceName)) return;
    // Set before the print starts, because the cancel and close handlers go by it: with printing_
    // false they would close the dialog instead of asking for a stop. The old request is cleared
    // too, or a print stopped earlier would stop this one at once.
    printing_ = true;
    cancelRequest_ = false;
    setCursor(Qt::WaitCursor);
    cmdCancel->setCursor(Qt::BusyCursor);
    picPanel->setEnabled(false);
    const int32_t r = PrintOutFiles(p);
    unsetCursor();
    cmdCancel->unsetCursor();
    picPanel->setEnabled(true);
    printing_ = false;
    // Pages that did not reach the printer are no print: the user is told, and the dialog
    // stays open with nothing stored.
    if (r == -2) platform::MsgBox(PrintFailureText(), platform::vbOKOnly);
    // Covers every negative result, not just the -2 reported above. The settings below are
    // therefore those of a finished print, and InitPrintOut offers them at the next opening.
    if (r < 0) return;
    Settings.Printer.AutoRotation = static_cast<int16_t>(p.Rotation);
    Settings.Printer.FittMode = p.Fit;
    Settings.Printer.PTempFileName = p.Path;
    Settings.Printer.PrintQuality = static_cast<int16_t>(p.Quality);
    Settings.Printer.PaperSize = p.Paper;
    result_ = 0;
    done(QDialog::Accepted);
}

// Has two meanings: during a print it leaves a request that the callback in PrintOutFiles reports,
// and otherwise it closes the dialog. Esc arrives here as well, through reject.
void fomPrintOut::cmdCancel_Click()
{
    if (printing_) {
        cancelRequest_ = true;
        return;
    }
    done(QDialog::Rejected);
}

void fomPrintOut::reject()
{
    // Esc while printing asks the loop to stop; idle, it closes as Cancel does.
    cmdCancel_Click();
}

void fomPrintOut::done(int r)
{
    // The dialog stays made between uses: a large template is not kept meanwhile.
    chosen_.Clear();
    QDialog::done(r);
}

void fomPrintOut::closeEvent(QCloseEvent* event)
{
    // The close box while printing would leave the loop running over a closed window: it asks
    // the loop to stop as Cancel does, and the dialog closes when the pages so far are out.
    if (printing_) {
        cancelRequest_ = true;
        event->ignore();
        return;
    }
    // When idle, Qt's own handler calls reject, so the close box ends in cmdCancel_Click and done
    // like the other ways out.
    QDialog::closeEvent(event);
}

// Uses the same checks as a print, so the preview shows what would be printed. It stores no
// settings and leaves the dialog open.
void fomPrintOut::cmdPreView_Click()
{
    PrintParam p;
    if (GetPrintParam(p) != 0) return;
    PreViewWindow().PreView(p.Path, p.Rotation, p.Fit, p.Quality, p.Start, p.Copies, p.Paper, p.FIDs, p.Count);
}

void fomPrintOut::cmdPrintSetup_Click()
{
    // Taken before the setup dialog because SetPaperList empties the combo box. The user's paper
    // is kept if the new printer offers that code too.
    const int32_t wanted = cboPaperSize->currentIndex() >= 0 ? cboPaperSize->currentData().toInt() : -1;
    // Closed with キャンセル, or after the service did not answer it: nothing changed that the
    // papers depend on, and a silent service is not waited for (and said) a second time.
    if (!ShowPrintSetupDialog(this)) return;
    SetPaperList(wanted);
    lstPTemp_Click();
}

// Handles the double click on a template and the Up and Down keys in the two number boxes. Events
// dealt with return true and go no further; the rest, such as a double click below the last row,
// go on to QDialog.
bool fomPrintOut::eventFilter(QObject* watched, QEvent* event)
{
    // The double click is taken from the list's own events: it opens the row under the pointer.
    if (event->type() == QEvent::MouseButtonDblClick && watched == lstPTemp->viewport()) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            if (QListWidgetItem* item = lstPTemp->itemAt(me->position().toPoint())) {
                // Made current first, since lstPTemp_DblClick opens the file of the current row.
                lstPTemp->setCurrentItem(item);
                lstPTemp_DblClick();
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == txtCopies || watched == txtTempOfs)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            auto* box = static_cast<QLineEdit*>(watched);
            const int32_t step = key == Qt::Key_Up ? 1 : -1;
            // Without a readable template photoNumbers_ is 0; the lower bound of 1 keeps the range
            // at 1 to 1 instead of putting its top below its bottom.
            const int32_t high = box == txtCopies ? 999 : std::max<int32_t>(photoNumbers_, 1);
            // For txtTempOfs a changed text raises textChanged, so the page count follows each key
            // press through ShowTempInfo.
            box->setText(Q(StepNumText(S(box->text()), step, 1, high)));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int32_t ShowPrintOutDialog(QWidget* owner, const std::vector<int32_t>& pFFIDs, int32_t pnFFID,
                           const std::vector<int32_t>& pSFIDs, int32_t pnSFID)
{
    // One instance for the program, made on first use, so the window keeps its place.
    static QPointer<fomPrintOut> dialog;
    // The first caller's owner becomes the parent, and later owners are not used while the dialog
    // lives. If that parent is destroyed, Qt deletes the dialog with it, the QPointer turns null,
    // and the next call makes a new one.
    if (!dialog) dialog = new fomPrintOut(owner);
    return dialog->View(pFFIDs, pnFFID, pSFIDs, pnSFID);
}
