/*
 * Builds new names for a chosen set of files by one of three rules, shows a three-line sample of
 * the result, and renames the files on disk and in the catalogue. Form_Load fills the controls
 * from the settings; later changes end in RefreshConvList, which derives the digit width m_keta
 * from m_start, m_n and m_leastKeta before it redraws the sample. cmdExit_Click starts a run,
 * whose rule becomes a plan function for PlanAndRename. RenamePlanned then journals all the names,
 * settles each target just before its rename, and updates the records of the files that were
 * renamed. A negative result means refused input and keeps the dialog open.
 */
#include "fomRename.h"

#include "BatchForms.h"
#include "CatalogueAutoSave.h"
#include "FileComEntries.h"
#include "FormCommon.h"
#include "SystemServices.h"
#include "modFileCom.h"
#include "modFileCtrl.h"
#include "modCommandJournal.h"
#include "modFileListCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>

namespace {

using batchform::Buttons;
using batchform::ButtonFace;
using batchform::Label;
using batchform::Option;

// Start numbers stay whole integers this way: 8.5 is held as 85000, and adding kUnit per file
// steps by exactly one with no floating-point drift. Four decimals is the finest step kept.
constexpr int64_t kUnit = 10000;                 // the start number is kept in ten-thousandths
// Compared in RenameOneFile with the folder and the name together, counted in code points and not
// in bytes.
constexpr int32_t kMaxPathChars = 255;

const char* const kBadStart = "開始番号が不正です。";
const char* const kBadHead = "ヘッダーの文字が不正です。";
const char* const kBadText = "テキストの文字が不正です。";
const char* const kBadKeta = "桁数の内容が不正です。";
const char* const kNoFiles = "ファイルが選択されていません。";
const char* const kExtQuestion = "拡張子を変更すると、ファイルが使えなくなる可能性があります。\r\n\r\n続行しますか？";

std::string Text(const QLineEdit* box) { return box->text().toStdString(); }

// Removes ASCII blanks only; tabs and full-width spaces stay. For an empty or all-blank text
// find_first_not_of gives npos, and erasing that many characters leaves an empty string.
std::string LTrim(std::string s)
{
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

// Works on its own copy, so the caller's string is untouched. The empty test must come first,
// since back() on an empty string is undefined.
std::string RTrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Trim(const std::string& s) { return LTrim(RTrim(s)); }

// Characters (code points) of UTF-8 text.
int32_t Chars(std::string_view s)
{
    int32_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
    // points: "あb" is four bytes and gives 2.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The value of a text that reads as a number from lo to hi, in ten-thousandths.
std::optional<int64_t> NumberIn(const std::string& text, double lo, double hi)
{
    const std::optional<double> v = kvform::NumericValue(text);
    // The range test is written as a negated "inside" so that a NaN, for which every comparison is
    // false, is refused too.
    if (!v || !(*v >= lo && *v <= hi)) return std::nullopt;
    // Rounding instead of truncating matters here: a product that lands just below its whole value
    // would otherwise lose one ten-thousandth.
    return static_cast<int64_t>(std::nearbyint(*v * kUnit));
}

// A whole-number text from lo to hi (a fraction rounds to the even whole number).
std::optional<int32_t> WholeIn(const std::string& text, int32_t lo, int32_t hi)
{
    const std::optional<double> v = kvform::NumericValue(text);
    if (!v) return std::nullopt;
    // Two things can fail here: the number may have no 32-bit whole form, or it may lie outside lo
    // to hi. Both give the same empty result, so callers need only one test.
    const std::optional<int32_t> w = kvform::WholeNumber(*v);
    if (!w || *w < lo || *w > hi) return std::nullopt;
    return w;
}

// A number in ten-thousandths written plainly: "8", "8.5", "-1".
std::string PlainDecimal(int64_t v)
{
    const bool negative = v < 0;
    // Negating v + 1 and adding the 1 back as unsigned avoids the overflow that negating the
    // smallest int64_t would cause.
    const uint64_t a = negative ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    std::string s = std::to_string(a / kUnit);
    uint64_t frac = a % kUnit;
    if (frac != 0) {
        std::string f = std::to_string(frac);
        // The fraction needs its leading zeros back before the trailing ones go: 80500 has the
        // fraction 500, which becomes "0500", then "05", and the result is "8.05". The loop that
        // follows must stop, because a non-zero fraction holds a digit other than 0.
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0') f.pop_back();
        s += "." + f;
    }
    return negative ? "-" + s : s;
}

// At least `digits` digits, zeros on the left; the value rounded to a whole number first.
std::string PaddedWhole(int64_t v, int32_t digits)
{
    // nearbyint rounds halves to even in the default rounding mode, so 85000 (8.5) gives 8 and,
    // with three digits, "008".
    const auto whole = static_cast<int64_t>(std::nearbyint(static_cast<double>(v) / kUnit));
    std::string s = std::to_string(whole < 0 ? -whole : whole);
    if (static_cast<int32_t>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    // The sign is added after the padding and does not count towards the digits: -8 in three
    // digits is "-008".
    return whole < 0 ? "-" + s : s;
}

// A file's name split into its base (trailing blanks removed) and "." + extension.
void SplitName(const std::string& name, std::string& base, std::string& ext)
{
    // "Abc .jpg" splits into "Abc" and ".jpg", so text added behind the base does not follow a
    // stray blank. A name without an extension keeps its trailing blanks, as the whole name is the
    // base.
    const std::string e = PathExt(name);
    if (e.empty()) {
        base = name;
        ext.clear();
    } else {
        base = RTrim(name.substr(0, name.size() - e.size() - 1));
        ext = "." + e;
    }
}

// The new name of the digit padding: the c digits at the base's end brought to K; "" when the
// count is already K (the file is left as it is).
std::string KetaName(const std::string& base, const std::string& ext, int32_t K)
{
    // With K = 2, "Ghi1234" becomes "Ghi34" (the left digits are dropped), "Def3" becomes "Def03"
    // and "Abc" becomes "Abc00". K = 0 removes the digits altogether. Shortening can therefore
    // give two files the same name, which the target check settles later.
    const int32_t c = CountTailDigits(base);
    if (c == K) return {};
    const std::string head = base.substr(0, base.size() - static_cast<size_t>(c));
    std::string digits = base.substr(base.size() - static_cast<size_t>(c));
    if (c > K)
        digits = digits.substr(static_cast<size_t>(c - K));
    else
        digits.insert(0, static_cast<size_t>(K - c), '0');
    return head + digits + ext;
}

// The batch's intent, journaled in one write before the first rename: each file (its folder and
// old name) and the name it is meant to take (a clash may still give it a numbered one, which the load
// finds by the file's identity). 0, or -1 when it could not be journaled (said): nothing is
// renamed then.
int32_t JournalRenames(const std::vector<std::string>& folders, const std::vector<std::string>& olds,
                       const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    paths.reserve(folders.size());
    // Folder and name are joined with nothing between them, so each folder text must end with its
    // separator.
    for (size_t i = 0; i < folders.size() && i < names.size(); ++i) paths.push_back(folders[i] + names[i]);
    return JournalFileMovesIn(folders, olds, std::move(paths), false);
}

QLineEdit* Box(const QString& name, int maxLength, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

// Scans backwards over bytes and counts ASCII digits only, so full-width digits end the run.
// "Ghi1234" gives 4, "12a" gives 0 and a name of digits alone gives its whole length.
int32_t CountTailDigits(std::string_view text)
{
    int32_t n = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9'; --i) ++n;
    return n;
}

// Builds the controls and wires them; the file list, the settings and the visible page come later
// in Form_Load. The signals are connected last because their handlers read controls from all over
// the dialog, which must exist by then.
fomRename::fomRename(QWidget* parent) : BatchFileDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomRename"));
    setWindowTitle(QString::fromUtf8("名前の一括変更"));

    // Every control but the command buttons lies on the body, which scrolls on a small screen.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("picBody"));
    QHBoxLayout* srcRow = SourceRow(body);

    // Radio buttons with a common parent exclude one another unless they are grouped. The mode and
    // the same-name options share a parent, as do the type and position options on page 0, so each
    // set needs its own group. The ids are the indexes the click handlers receive.
    auto* modeGroup = new QButtonGroup(this);
    optRenameMode[0] = Option("名前の変更", QStringLiteral("optRenameMode0"), modeGroup, 0, this);
    optRenameMode[1] = Option("番号の整理", QStringLiteral("optRenameMode1"), modeGroup, 1, this);
    lblRenameMode = Label("処理(&M)：", optRenameMode[0], this);

    // Page 0: rename.
    frmModePage[0] = new QWidget(this);
    frmModePage[0]->setObjectName(QStringLiteral("frmModePage0"));
    auto* typeGroup = new QButtonGroup(this);
    optRenameType[0] = Option("ヘッダ＋数値", QStringLiteral("optRenameType0"), typeGroup, 0, frmModePage[0]);
    optRenameType[1] = Option("テキスト", QStringLiteral("optRenameType1"), typeGroup, 1, frmModePage[0]);
    lblRenameType = Label("内容(&D)：", optRenameType[0], frmModePage[0]);
    auto* posGroup = new QButtonGroup(this);
    const char* const positions[] = {"前に追加する", "後ろに追加する", "置き換える", "拡張子を置き換える"};
    for (int i = 0; i < 4; ++i)
        optRenamePos[static_cast<size_t>(i)] =
            Option(positions[i], QStringLiteral("optRenamePos%1").arg(i), posGroup, i, frmModePage[0]);
    lblRenamePos = Label("位置(&P)：", optRenamePos[0], frmModePage[0]);

    frmRenameType[0] = new QWidget(frmModePage[0]);
    frmRenameType[0]->setObjectName(QStringLiteral("frmRenameType0"));
    txtHead = Box(QStringLiteral("txtHead"), 250, frmRenameType[0]);
    txtStart = Box(QStringLiteral("txtStart"), 8, frmRenameType[0]);
    txtStart->setText(QStringLiteral("0"));
    txtEnd = Box(QStringLiteral("txtEnd"), 32767, frmRenameType[0]);
    // The last number is derived by RefreshConvList and never typed, so the box is read-only and
    // left out of the focus order.
    txtEnd->setReadOnly(true);
    txtEnd->setFocusPolicy(Qt::NoFocus);
    ButtonFace(txtEnd, true);
    txtStart->setFixedWidth(90);
    txtEnd->setFixedWidth(90);
    chkKetaSoroe = new QCheckBox(QString::fromUtf8("桁数を 1 桁に揃える(&F)"), frmRenameType[0]);
    chkKetaSoroe->setObjectName(QStringLiteral("chkKetaSoroe"));
    {
        auto* g = new QGridLayout(frmRenameType[0]);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(Label("ヘッダ(&H)", txtHead, frmRenameType[0]), 0, 0);
        g->addWidget(txtHead, 0, 1, 1, 5);
        g->addWidget(Label("開始番号(&N)", txtStart, frmRenameType[0]), 1, 0);
        g->addWidget(txtStart, 1, 1);
        g->addWidget(new QLabel(QString::fromUtf8("～"), frmRenameType[0]), 1, 2);
        g->addWidget(Label("最終番号", txtEnd, frmRenameType[0]), 1, 3);
        g->addWidget(txtEnd, 1, 4);
        g->addWidget(chkKetaSoroe, 2, 1, 1, 4);
        g->setColumnStretch(5, 1);
    }
    frmRenameType[1] = new QWidget(frmModePage[0]);
    frmRenameType[1]->setObjectName(QStringLiteral("frmRenameType1"));
    txtText = Box(QStringLiteral("txtText"), 255, frmRenameType[1]);
    {
        auto* g = new QGridLayout(frmRenameType[1]);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(Label("テキスト(&T)", txtText, frmRenameType[1]), 0, 0);
        g->addWidget(txtText, 0, 1);
        g->setRowStretch(1, 1);
    }
    {
        auto* v = new QVBoxLayout(frmModePage[0]);
        v->setContentsMargins(0, 0, 0, 0);
        auto* types = new QHBoxLayout;
        types->addWidget(lblRenameType);
        types->addWidget(optRenameType[0]);
        types->addWidget(optRenameType[1]);
        types->addStretch(1);
        v->addLayout(types);
        auto* pos = new QHBoxLayout;
        pos->addWidget(lblRenamePos);
        for (QRadioButton* b : optRenamePos) pos->addWidget(b);
        pos->addStretch(1);
        v->addLayout(pos);
        // The two content frames take the same place: one is shown at a time.
        auto* stack = new QGridLayout;
        stack->addWidget(frmRenameType[0], 0, 0);
        stack->addWidget(frmRenameType[1], 0, 0);
        v->addLayout(stack);
    }

    // Page 1: renumber.
    frmModePage[1] = new QWidget(this);
    frmModePage[1]->setObjectName(QStringLiteral("frmModePage1"));
    auto* noGroup = new QButtonGroup(this);
    optRenameNoMode[0] = Option("右端の番号の桁数を揃える", QStringLiteral("optRenameNoMode0"), noGroup, 0, frmModePage[1]);
    optRenameNoMode[1] = Option("重複用の連番を整理する", QStringLiteral("optRenameNoMode1"), noGroup, 1, frmModePage[1]);
    lblRenameNoMode = Label("処理内容(&P)：", optRenameNoMode[0], frmModePage[1]);
    txtKetaCount = Box(QStringLiteral("txtKetaCount"), 32767, frmModePage[1]);
    txtKetaCount->setText(QStringLiteral("0"));
    txtKetaCount->setFixedWidth(60);
    {
        auto* g = new QGridLayout(frmModePage[1]);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(lblRenameNoMode, 0, 0);
        g->addWidget(optRenameNoMode[0], 0, 1);
        auto* keta = new QHBoxLayout;
        keta->addWidget(txtKetaCount);
        keta->addWidget(Label("桁(&C)", txtKetaCount, frmModePage[1]));
        keta->addStretch(1);
        g->addLayout(keta, 0, 2);
        g->addWidget(optRenameNoMode[1], 1, 1);
        g->setRowStretch(2, 1);
        g->setColumnStretch(2, 1);
    }

    auto* sameGroup = new QButtonGroup(this);
    optSameMode[0] = Option("変更しない", QStringLiteral("optSameMode0"), sameGroup, 0, this);
    optSameMode[1] = Option("連番処理する", QStringLiteral("optSameMode1"), sameGroup, 1, this);
    lblSameMode = Label("変更後のファイル名が使用済みの場合(&R)：", optSameMode[0], this);

    txtConvList = new QPlainTextEdit(this);
    txtConvList->setObjectName(QStringLiteral("txtConvList"));
    txtConvList->setReadOnly(true);
    txtConvList->setFocusPolicy(Qt::NoFocus);
    txtConvList->setFont(kvform::GothicFont(9));
    txtConvList->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtConvList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtConvList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for exactly the three lines SetPreview writes, plus the frame and the document margin
    // above and below. The scroll bars are off, so a lower box would hide a line.
    txtConvList->setFixedHeight(QFontMetrics(txtConvList->font()).lineSpacing() * 3 +
                                2 * (txtConvList->frameWidth() + static_cast<int>(txtConvList->document()->documentMargin())) + 4);
    ButtonFace(txtConvList, true);

    MakeCommandButtons(QString::fromUtf8("実行"));

    // Adding the rows to this layout also makes their widgets children of the body, although many
    // were created with the dialog as parent. That is what lets them scroll with it.
    auto* all = new QVBoxLayout(body);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(8);
    all->addLayout(srcRow);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(lblRenameMode);
        row->addWidget(optRenameMode[0]);
        row->addWidget(optRenameMode[1]);
        row->addStretch(1);
        all->addLayout(row);
    }
    {
        auto* pages = new QGridLayout;
        pages->addWidget(frmModePage[0], 0, 0);
        pages->addWidget(frmModePage[1], 0, 0);
        all->addLayout(pages);
    }
    {
        auto* row = new QHBoxLayout;
        row->addWidget(lblSameMode);
        row->addWidget(optSameMode[0]);
        row->addWidget(optSameMode[1]);
        row->addStretch(1);
        all->addLayout(row);
    }
    all->addWidget(Label("変更例", txtConvList, this));
    all->addWidget(txtConvList);
    body->setMinimumWidth(560);
    LayOutBatchDialog(body);

    connect(cboSrcFile, &QComboBox::currentIndexChanged, this, [this] { cboSrcFile_Click(); });
    // idClicked comes from a click and not from setChecked, so code that sets an option must call
    // the handler or RefreshConvList itself, as Form_Load does.
    connect(modeGroup, &QButtonGroup::idClicked, this, [this](int i) { optRenameMode_Click(i); });
    connect(typeGroup, &QButtonGroup::idClicked, this, [this](int i) { optRenameType_Click(i); });
    connect(noGroup, &QButtonGroup::idClicked, this, [this](int i) { optRenameNoMode_Click(i); });
    connect(posGroup, &QButtonGroup::idClicked, this, [this] { RefreshConvList(); });
    connect(sameGroup, &QButtonGroup::idClicked, this, [this] { RefreshConvList(); });
    connect(chkKetaSoroe, &QCheckBox::toggled, this, [this] { RefreshConvList(); });
    connect(txtHead, &QLineEdit::textChanged, this, [this] { RefreshConvList(); });
    connect(txtText, &QLineEdit::textChanged, this, [this] { RefreshConvList(); });
    connect(txtKetaCount, &QLineEdit::textChanged, this, [this] { RefreshConvList(); });
    connect(txtStart, &QLineEdit::textChanged, this, [this] { txtStart_Change(); });
    // The filter turns the Up and Down keys in these two boxes into steps of one; see eventFilter.
    txtStart->installEventFilter(this);
    txtKetaCount->installEventFilter(this);
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    // Esc and the close box close as this button does: the result stays -1.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    frmModePage[1]->hide();
    frmRenameType[1]->hide();
}

// Needs m_sets to be filled already, since it picks the first source from it. The order matters:
// options and texts are set first, and the mode handler at the end shows the right page and
// refreshes the preview with everything in place.
void fomRename::Form_Load()
{
    // Reset by hand because setText emits no textChanged when the text stays the same: a stored
    // start of 0 meets the "0" already in the box, and txtStart_Change would not run.
    m_start = 0;
    m_leastKeta = 0;
    {
        // Filling an empty combo box selects its first entry and would run cboSrcFile_Click too
        // early. Blocking the signals and ending on index -1 makes the selection below a real
        // change, so the handler runs once with the final choice, even for index 0.
        const QSignalBlocker block(cboSrcFile);
        cboSrcFile->clear();
        for (const char* entry : {"表示中の画像ファイル", "表示中のすべてのファイル", "選択中の画像ファイル", "選択中のすべてのファイル"})
            cboSrcFile->addItem(QString::fromUtf8(entry));
        cboSrcFile->setCurrentIndex(-1);
    }
    // Starts on the selected pictures when there are any, else on the shown pictures. The handler
    // this triggers sets m_n, which the number width depends on.
    cboSrcFile->setCurrentIndex(m_sets.selPics.empty() ? 0 : 2);

    const RenwSettingsRec& s = Settings.Renw;
    auto select = [](auto& options, int32_t index) {
        // A stored index outside the options, such as -1 or 7, falls back to 0. The index really
        // used is returned, so the handler shows the page that belongs to the checked button.
        const size_t i = index >= 0 && static_cast<size_t>(index) < options.size() ? static_cast<size_t>(index) : 0;
        options[i]->setChecked(true);
        return static_cast<int32_t>(i);
    };
    select(optSameMode, s.SameMode);
    chkKetaSoroe->setChecked(s.KetaFlg);
    txtStart->setText(QString::fromStdString(PlainDecimal(s.StartNo)));
    txtText->setText(QString::fromStdString(s.TextData));
    txtHead->setText(QString::fromStdString(s.TextHead));
    txtKetaCount->setText(QString::number(s.KetaCount));
    optRenameNoMode_Click(select(optRenameNoMode, s.RenameNoMode));
    optRenameType_Click(select(optRenameType, s.RenameType));
    select(optRenamePos, s.RenamePos);
    RefreshConvList();
    optRenameMode_Click(select(optRenameMode, s.RenameMode));
}

// Translates the combo row through kSrcSets into the set number m_sets.Of expects; with no row
// current it answers 2.
int32_t fomRename::SelectedSet() const
{
    const int i = cboSrcFile->currentIndex();
    return i >= 0 && i < 4 ? kSrcSets[static_cast<size_t>(i)] : 2;
}

// The file count is part of the last number, so a change of source can widen the padding as well
// as change the count label.
void fomRename::cboSrcFile_Click()
{
    m_n = static_cast<int32_t>(m_sets.Of(SelectedSet()).size());
    lblSrcFileNum->setText(batchform::FileCountText(m_n));
    RefreshConvList();
}

void fomRename::optRenameMode_Click(int32_t index)
{
    frmModePage[0]->setVisible(index == 0);
    frmModePage[1]->setVisible(index == 1);
    RefreshConvList();
}

void fomRename::optRenameType_Click(int32_t index)
{
    frmRenameType[0]->setVisible(index == 0);
    frmRenameType[1]->setVisible(index == 1);
    RefreshConvList();
}

void fomRename::optRenameNoMode_Click(int32_t index)
{
    txtKetaCount->setEnabled(index == 0);
    ButtonFace(txtKetaCount, index != 0);
    RefreshConvList();
}

// The typed length sets a lower limit for the padding: "001" gives m_start = 10000 and m_leastKeta
// = 3, so five files run from 001 to 005. Surrounding blanks are not counted.
void fomRename::txtStart_Change()
{
    const std::string text = Text(txtStart);
    const std::optional<int64_t> v = NumberIn(text, 0, 99999999);
    if (!v) return; // the preview keeps the last valid start number
    m_start = *v;
    m_leastKeta = Chars(Trim(text));
    RefreshConvList();
}

// Returning true consumes the key, so the line edit does not see it. The new text goes through
// setText, whose textChanged signal updates the start number and the preview as typing does.
bool fomRename::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == txtStart || watched == txtKetaCount) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            auto* box = static_cast<QLineEdit*>(watched);
            const std::string spun = SpinNumberText(Text(box), key == Qt::Key_Up ? 1 : -1);
            // Setting the same text again would still move the cursor, so a text that cannot be
            // stepped is left alone.
            if (spun != Text(box)) box->setText(QString::fromStdString(spun));
            box->update();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Gives the text back unchanged when it is not a number or the step would leave 0 to 99999999.
// Without padding a fraction survives the step: "8.5" becomes "9.5" on Up.
std::string fomRename::SpinNumberText(const std::string& text, int32_t step) const
{
    const std::optional<double> v = kvform::NumericValue(text);
    if (!v) return text;
    const double next = *v + step;
    if (!(next >= 0 && next <= 99999999)) return text;
    const auto value = static_cast<int64_t>(std::nearbyint(next * kUnit));
    return chkKetaSoroe->isChecked() ? PaddedWhole(value, m_keta) : PlainDecimal(value);
}

std::string fomRename::NumberText(int64_t currency) const
{
    return chkKetaSoroe->isChecked() ? PaddedWhole(currency, m_keta) : PlainDecimal(currency);
}

// The common end of the control handlers. m_keta must be computed first, because NumberText, the
// last-number box and the samples all read it, and a later run pads with the value left here.
void fomRename::RefreshConvList()
{
    const int64_t last = m_start + static_cast<int64_t>(m_n - 1) * kUnit;
    // The width is the length of the last number: starting at 98 with five files the last is 102,
    // so the first becomes 098. With no files and a start of 0 the last would be -1, which gives
    // 0, and the check box then names 1 digit.
    m_keta = last < 0 ? 0 : static_cast<int32_t>(PlainDecimal(last).size());
    m_keta = std::max(m_keta, m_leastKeta);
    chkKetaSoroe->setText(m_keta < 1 ? QString::fromUtf8("桁数を 1 桁に揃える(&F)")
                                     : QString::fromUtf8("桁数を %1 桁に揃える(&F)").arg(m_keta));
    txtEnd->setText(m_n < 1 ? QString() : QString::fromStdString(NumberText(last)));
    if (optRenameMode[0]->isChecked())
        MakeRenameSample();
    else if (optRenameNoMode[0]->isChecked())
        MakeKetaSample();
    else
        MakeDupNoSample();
}

void fomRename::SetPreview(const std::array<std::string, 3>& oldNames, const std::array<std::string, 3>& newNames)
{
    std::string text;
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) text += "\r\n";
        text += AnsiLeftFix(oldNames[i], 10) + " → " + newNames[i];
    }
    // The box shows the lines; the text with its CR LF pairs is what the preview holds.
    txtConvList->setPlainText(QString::fromStdString(text));
    txtConvList->setProperty("previewText", QString::fromStdString(text));
}

namespace {

// The header or text trimmed by position: leading blanks for 0, 2, 3 (header) or 0 (text),
// trailing blanks for 1 (text) and both for 2, 3 (text).
std::string TrimmedPart(const std::string& s, int32_t type, int32_t pos)
{
    // A blank is dropped only where it would end up at the start or the end of the base. A header
    // always has its number behind it, so its trailing blanks stay, and placed after the base it
    // keeps its leading ones too.
    if (type == 0) return pos == 1 ? s : LTrim(s);
    if (pos == 0) return LTrim(s);
    if (pos == 1) return RTrim(s);
    return Trim(s);
}

} // namespace

// For part "x" and "Abc.bmp" the positions give "xAbc.bmp", "Abcx.bmp", "x.bmp" and "Abc.x". At
// the last position the part is given without its dot, and an empty part removes the extension.
// Position 2 with no part and no extension gives an empty name, which RenameOneFile turns down.
std::string fomRename::ComposeName(const std::string& part, const std::string& base, const std::string& ext, int32_t pos) const
{
    switch (pos) {
    case 0: return part + base + ext;
    case 1: return base + part + ext;
    case 2: return part + ext;
    default: return part.empty() ? base : base + "." + part;
    }
}

// Uses the same trimming and ComposeName as the real run, so the sample follows its rules. With
// header "IMG", start 8, no padding and position 2 it shows IMG8.bmp, IMG9.jpg and IMG10.png.
void fomRename::MakeRenameSample()
{
    static const std::array<std::string, 3> bases{"Abc", "Def", "Ghi"};
    static const std::array<std::string, 3> exts{".bmp", ".jpg", ".png"};
    const int32_t type = GetOptionIndex(Buttons(optRenameType), 0);
    const int32_t pos = GetOptionIndex(Buttons(optRenamePos), 0);
    std::string part = TrimmedPart(Text(type == 0 ? txtHead : txtText), type, pos);
    // While the user is typing, a part that fails the name check is simply left out of the sample;
    // RenameFiles is where it is refused with a message.
    if (DiskNameCheck(part) != 3) part.clear();
    std::array<std::string, 3> olds, news;
    for (size_t i = 0; i < 3; ++i) {
        olds[i] = bases[i] + exts[i];
        const std::string p = type == 0 ? part + NumberText(m_start + static_cast<int64_t>(i) * kUnit) : part;
        news[i] = ComposeName(p, bases[i], exts[i], pos);
    }
    SetPreview(olds, news);
}

void fomRename::MakeKetaSample()
{
    static const std::array<std::string, 3> bases{"Abc", "Def3", "Ghi1234"};
    static const std::array<std::string, 3> exts{".bmp", ".jpg", ".png"};
    // An unreadable or out-of-range count is previewed as 0; ArrangeKeta refuses such input when
    // the run starts.
    const int32_t K = WholeIn(Text(txtKetaCount), 0, 255).value_or(0);
    std::array<std::string, 3> olds, news;
    for (size_t i = 0; i < 3; ++i) {
        olds[i] = bases[i] + exts[i];
        const std::string n = KetaName(bases[i], exts[i], K);
        // KetaName answers "" for a base that has K digits already, and the sample then shows the
        // old name on both sides.
        news[i] = n.empty() ? olds[i] : n;
    }
    SetPreview(olds, news);
}

void fomRename::MakeDupNoSample()
{
    SetPreview({"Abc(1).bmp", "Def(2).jpg", "Ghi(3).png"}, {"Abc.bmp", "Def.jpg", "Ghi.png"});
}

// Focus and selection are set before the message, so the user can retype the value as soon as it
// closes. The -1 travels back through the run method to cmdExit_Click, which then leaves the
// dialog open.
int32_t fomRename::Refuse(QLineEdit* box, const char* message)
{
    box->setFocus();
    box->selectAll();
    platform::MsgBox(message, platform::vbOKOnly | platform::vbExclamation, "");
    return -1;
}

// Returns whether the rename may go ahead and may change newName on the way. A free name passes as
// it is; a taken one is skipped unless the policy is 1, which swaps in a numbered name.
bool fomRename::ClearTarget(FolderRenamer& renamer, const std::string& folder, std::string& newName, int32_t policy)
{
    if (!renamer.Taken(folder, newName)) return true;
    const std::string target = folder + newName;
    if (policy != 1) return false;
    const std::string free = GetFreePath(target);
    // GetFreePath answers with a full path, and the name is what follows the folder. A result no
    // longer than the folder, an empty one included, holds no name.
    if (free.size() <= folder.size()) return false;
    newName = free.substr(folder.size());
    return true;
}

// Returns 0 when renamed, kNameTooLong when the name was too long, and -1 for any other failure,
// so the caller has only one failure to report separately.
int32_t fomRename::RenameOneFile(FolderRenamer& renamer, const std::string& folder, const std::string& name,
                                 const std::string& newName)
{
    // An empty name would name the folder itself.
    if (newName.empty()) return -1;
    if (Chars(folder + newName) > kMaxPathChars) return -1;
    // Never onto an entry that appeared after the collision check.
    const int32_t e = RenameFileIn(folder, name, newName, renamer);
    return e == 0 || e == kNameTooLong ? e : -1;
}

// Takes the first k entries of two parallel lists. They hold only files whose rename succeeded, so
// the catalogue keeps the old name of the others.
int32_t fomRename::UpdateRenameRecords(const std::vector<int32_t>& FIDs, const std::vector<std::string>& names, int32_t k)
{
    const int32_t changed = FL_SetNames(FIDs, names, k);
    // One moment for the whole batch: reading the clock in local time costs a look at the
    // time zone file each time.
    const double now = k > 0 ? FL_Now() : 0;
    for (int32_t i = 0; i < k; ++i) FL_SetDate(FIDs[static_cast<size_t>(i)], 1, now);
    return changed;
}

int32_t fomRename::RenamePlanned(const std::vector<int32_t>& planned, const std::vector<std::string>& plannedNames,
                                 const TargetChoice& target)
{
    // Each planned file's folder and name from the catalogue first, in one pass: between the
    // renames, the system's own work leaves little of the catalogue in the processor's caches.
    std::vector<std::string> folders, olds;
    folders.reserve(planned.size());
    olds.reserve(planned.size());
    for (const int32_t FID : planned) {
        folders.push_back(FL_GetDirPath(FID));
        olds.push_back(FL_GetName(FID));
    }
    // The whole plan is journaled before the first file is touched.
    if (JournalRenames(folders, olds, plannedNames) != 0) return 0;
    FolderRenamer renamer;
    std::vector<int32_t> done;
    std::vector<std::string> names;
    bool toldTooLong = false; // one message for the batch, naming the first such name
    for (size_t j = 0; j < planned.size(); ++j) {
        const int32_t FID = planned[j];
        std::string newName = plannedNames[j];
        // Settled right before each rename and not while planning, because earlier renames in the
        // batch take and free names. If two files are both meant to be "x.jpg", the first takes it
        // and the second is numbered or left, depending on the policy.
        if (!target(renamer, folders[j], olds[j], newName)) continue;
        const int32_t e = RenameOneFile(renamer, folders[j], olds[j], newName);
        if (e == 0) {
            done.push_back(FID);
            // The name recorded is the one the file really took, which the target check may have
            // changed from the planned one.
            names.push_back(newName);
        } else if (e == kNameTooLong && !toldTooLong) {
            ShowNameTooLong(newName);
            toldTooLong = true;
        }
    }
    const auto k = static_cast<int32_t>(done.size());
    UpdateRenameRecords(done, names, k);
    return k;
}

fomRename::TargetChoice fomRename::ClearedBy(int32_t policy)
{
    // The policy is captured by value because the returned function is used after this call has
    // ended.
    return [policy](FolderRenamer& renamer, const std::string& folder, const std::string&, std::string& newName) {
        return ClearTarget(renamer, folder, newName, policy);
    };
}

// Works out every name before the first rename, so the plans read the catalogue's old names. A
// plan that returns no value leaves its file out of both the journal and the run.
int32_t fomRename::PlanAndRename(const std::vector<int32_t>& FIDs, int32_t n, const NamePlan& plan,
                                 const TargetChoice& target)
{
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(FIDs.size()));
    // From the first rename on the disk to the records' update: saved as soon as it ends.
    const CatalogueCommand command;
    std::vector<int32_t> planned;
    std::vector<std::string> plannedNames;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t FID = FIDs[static_cast<size_t>(i)];
        // The plan gets the position in the whole list, so a file that is left out still uses up
        // its number and the files after it keep theirs.
        std::optional<std::string> newName = plan(i, FID);
        if (!newName) continue;
        planned.push_back(FID);
        plannedNames.push_back(std::move(*newName));
    }
    return RenamePlanned(planned, plannedNames, target);
}

// Checks all input before any file is touched. With header "IMG", start 8 and five files,
// replacing the name gives IMG08 to IMG12 with padding and IMG8 to IMG12 without.
int32_t fomRename::RenameFiles(const std::vector<int32_t>& FIDs, int32_t n)
{
    const int32_t type = GetOptionIndex(Buttons(optRenameType), 0);
    const int32_t pos = GetOptionIndex(Buttons(optRenamePos), 0);
    std::string part;
    int64_t start = 0;
    bool pad = false;
    if (type == 1) {
        part = TrimmedPart(Text(txtText), 1, pos);
        // An empty part is allowed without a check: replacing the extension with an empty text
        // removes it, and adding nothing leaves the name as it was, so that file is skipped below.
        if (!part.empty() && DiskNameCheck(part) != 3) return Refuse(txtText, kBadText);
    } else {
        const std::optional<int64_t> v = NumberIn(Text(txtStart), 0, 99999999);
        if (!v) return Refuse(txtStart, kBadStart);
        start = *v;
        part = TrimmedPart(Text(txtHead), 0, pos);
        if (!part.empty() && DiskNameCheck(part) != 3) return Refuse(txtHead, kBadHead);
        pad = chkKetaSoroe->isChecked();
    }
    const int32_t policy = GetOptionIndex(Buttons(optSameMode), 0);
    const auto plan = [&](int32_t i, int32_t FID) -> std::optional<std::string> {
        std::string base, ext;
        SplitName(FL_GetName(FID), base, ext);
        std::string p = part;
        if (type == 0) {
            const int64_t number = start + static_cast<int64_t>(i) * kUnit;
            p += pad ? PaddedWhole(number, m_keta) : PlainDecimal(number);
        }
        std::string newName = ComposeName(p, base, ext, pos);
        if (FileNameComp(newName, base + ext) == 0) return std::nullopt;
        return newName;
    };
    return PlanAndRename(FIDs, n, plan, ClearedBy(policy));
}

int32_t fomRename::ArrangeKeta(const std::vector<int32_t>& FIDs, int32_t n)
{
    const std::optional<int32_t> K = WholeIn(Text(txtKetaCount), 0, 252);
    if (!K) return Refuse(txtKetaCount, kBadKeta);
    const int32_t policy = GetOptionIndex(Buttons(optSameMode), 0);
    const auto plan = [K = *K](int32_t, int32_t FID) -> std::optional<std::string> {
        std::string base, ext;
        SplitName(FL_GetName(FID), base, ext);
        // Without this test KetaName would return "" for such a file, and an empty name would be
        // planned and journaled.
        if (CountTailDigits(base) == K) return std::nullopt;
        return KetaName(base, ext, K);
    };
    return PlanAndRename(FIDs, n, plan, ClearedBy(policy));
}

int32_t fomRename::ArrangeDupNo(const std::vector<int32_t>& FIDs, int32_t n)
{
    const int32_t policy = GetOptionIndex(Buttons(optSameMode), 0);
    // The name each file is meant to take, its bracketed number gone; which free name it really
    // takes is decided on the disk as the renames go, and the load finds it there if need be.
    const auto plan = [](int32_t, int32_t FID) -> std::optional<std::string> {
        const std::string name = FL_GetName(FID);
        std::string stem = PathNoExt(name);
        stem.resize(stem.size() - DuplicateNumberLength(stem));
        const std::string e = PathExt(name);
        std::string meant = RTrim(stem) + (e.empty() ? std::string() : "." + e);
        if (meant == name) return std::nullopt;
        return meant;
    };
    return PlanAndRename(FIDs, n, plan,
                         [policy](FolderRenamer&, const std::string& folder, const std::string& name, std::string& newName) {
                             // The planned name is ignored here and worked out afresh from the
                             // disk, so a number freed by an earlier rename in the batch can be
                             // reused. An empty or unchanged answer leaves the file alone.
                             newName = GetFreeName(folder, name, policy);
                             return !newName.empty() && FileNameComp(newName, name) != 0;
                         });
}

// Tries the bare name first, then " (1)" to " (9999)". With "Abc.jpg" present and policy 1, "Abc
// (3).jpg" becomes "Abc (1).jpg" if that is free. Policy 0 gives the old name back when the bare
// one is taken, and "" means that no number was free.
std::string fomRename::GetFreeName(const std::string& folderPath, const std::string& name, int32_t policy)
{
    std::string stem = PathNoExt(name);
    stem.resize(stem.size() - DuplicateNumberLength(stem));
    stem = RTrim(stem);
    const std::string e = PathExt(name);
    const std::string ext = e.empty() ? std::string() : "." + e;
    std::string candidate = stem + ext;
    if (candidate == name || !IsPathExist(folderPath + candidate)) return candidate;
    if (policy == 0) return name;
    for (int t = 1; t <= 9999; ++t) {
        candidate = stem + " (" + std::to_string(t) + ")" + ext;
        // The file's own name is tested before the disk, since it exists there and would otherwise
        // count as taken. Reaching it means that the lower numbers are in use and the file keeps
        // its own.
        if (candidate == name || !IsPathExist(folderPath + candidate)) return candidate;
    }
    return {};
}

void fomRename::cmdExit_Click()
{
    const std::vector<int32_t> files = m_sets.Of(SelectedSet());
    const auto n = static_cast<int32_t>(files.size());
    if (n == 0) {
        platform::MsgBox(kNoFiles, platform::vbOKOnly | platform::vbExclamation, "");
        return;
    }
    // The question is asked only when this run would replace extensions; any answer but Yes
    // returns to the dialog with nothing changed.
    if (optRenameMode[0]->isChecked() && optRenamePos[3]->isChecked() &&
        platform::MsgBox(kExtQuestion, platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton1, "") !=
            platform::vbYes)
        return;
    int32_t r = 0;
    if (optRenameMode[0]->isChecked())
        r = RenameFiles(files, n);
    else if (optRenameNoMode[0]->isChecked())
        r = ArrangeKeta(files, n);
    else
        r = ArrangeDupNo(files, n);
    // Refused input leaves the stored settings as they were. A run that renamed nothing returns 0
    // and closes the dialog like any other.
    if (r < 0) return;

    RenwSettingsRec& s = Settings.Renw;
    s.SameMode = GetOptionIndex(Buttons(optSameMode), 0);
    s.KetaFlg = chkKetaSoroe->isChecked();
    s.TextData = Text(txtText);
    s.TextHead = Text(txtHead);
    // The count is saved even when another mode ran, so it may never have been checked. Any 32-bit
    // whole number is accepted here, and an unreadable text keeps the previous setting.
    if (const std::optional<int32_t> k = WholeIn(Text(txtKetaCount), INT32_MIN, INT32_MAX)) s.KetaCount = *k;
    s.RenameNoMode = GetOptionIndex(Buttons(optRenameNoMode), 0);
    s.RenameType = GetOptionIndex(Buttons(optRenameType), 0);
    s.RenamePos = GetOptionIndex(Buttons(optRenamePos), 0);
    s.RenameMode = GetOptionIndex(Buttons(optRenameMode), 0);
    m_result = 0;
    accept();
}

int32_t ShowRenameDialog(QWidget* owner, const std::vector<int32_t>& pFFIDs, int32_t pnFFID,
                         const std::vector<int32_t>& pSFIDs, int32_t pnSFID)
{
    // Made on first use and gone when it closes, so every opening starts from the settings.
    auto dialog = std::make_unique<fomRename>(owner);
    return dialog->View(pFFIDs, pnFFID, pSFIDs, pnSFID);
}
