/*
 * Builds a fixed-size dialog in code, loads the global Settings into its controls and copies them
 * back when OK is pressed. The constructor creates the controls, wires the signals and ends with
 * Form_Load, so the object is filled before View runs it modally. Small handlers keep dependent
 * parts in step: the shown page, the captions beside the options and the quality box under the
 * fitting box. Checking a button from code emits no clicked signal, so Form_Load calls those
 * handlers itself. cmdOK_Click checks the period before it writes anything, and result_ carries
 * the outcome back to View.
 */
#include "fomSetup.h"

#include "CatalogueState.h"
#include "DialogEntries.h"
#include "FormCommon.h"
#include "SystemColors.h"
#include "SystemServices.h"
#include "fomVersion.h"
#include "modSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <optional>

namespace {

// Read row by row, in the order Options lays out the 3 x 3 grid, so the index is both the option's
// number and the stored ViewerAnchor: index 5 is the right end of the middle row.
constexpr const char* kAnchorNames[9] = {"左上", "上", "右上", "左", "中央", "右", "左下", "下", "右下"};
// Same order as the swatches made in the constructor and as the stored ViewBackColor; changing one
// order means changing all three.
constexpr const char* kBackColorNames[4] = {"オブジェクト色", "背景色", "白色", "黒色"};
// The spacing stored for each of the three options. Form_Load maps a stored spacing back to an
// option by comparing it with the middle value, 25, so the two must change together.
constexpr int32_t kOfsets[3] = {10, 25, 40};
// Highest value the Up and Down keys can reach in the period field.
constexpr int32_t kPeriodLimit = 10000;
// The system colour indexes of the button face and the window background.

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The parent owns the box, so nothing here is deleted by hand; the coordinates are relative to
// that parent, usually a page.
QCheckBox* Check(QWidget* parent, const char* name, const char* caption, int x, int y, int w = 380)
{
    auto* c = new QCheckBox(Q(caption), parent);
    c->setObjectName(Q(name));
    c->setGeometry(x, y, w, 20);
    return c;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h)
{
    auto* g = new QGroupBox(Q(caption), parent);
    g->setObjectName(Q(name));
    g->setGeometry(x, y, w, h);
    return g;
}

// An option of a control array: object name + index, exclusive within its group.
template <size_t N>
void Options(std::array<QRadioButton*, N>& options, const char* name, const char* const* captions, QGroupBox* parent,
             int x0, int y0, int dx, int dy, int perRow, int w)
{
    // The button group belongs to the group box and makes the options exclusive; each option's id
    // equals its index in the array, which is also the number stored in the settings.
    auto* group = new QButtonGroup(parent);
    for (size_t i = 0; i < N; ++i) {
        // A null caption table gives bare buttons, as for the anchors and back colours, whose
        // names appear in a label beside them instead.
        auto* b = new QRadioButton(captions ? Q(captions[i]) : QString(), parent);
        b->setObjectName(QStringLiteral("%1%2").arg(Q(name)).arg(i));
        // Fills row by row. For the anchor grid (x0 14, y0 22, dx 22, dy 24, 3 per row) option 5
        // falls in column 2, row 1, at x 58, y 46.
        const int col = static_cast<int>(i) % perRow;
        const int row = static_cast<int>(i) / perRow;
        b->setGeometry(x0 + col * dx, y0 + row * dy, w, 20);
        group->addButton(b, static_cast<int>(i));
        options[i] = b;
    }
}

template <size_t N>
int32_t Chosen(const std::array<QRadioButton*, N>& options)
{
    for (size_t i = 0; i < N; ++i)
        if (options[i]->isChecked()) return static_cast<int32_t>(i);
    // Form_Load checks one option in each exclusive group, so this is only a fallback that keeps
    // the result usable as an index, for example into kOfsets.
    return 0;
}

// The stored index when an option has it, else the setting's default.
int32_t Index(int32_t stored, int32_t count, int32_t fallback) { return stored >= 0 && stored < count ? stored : fallback; }

// A small colour sample with a black frame, so that white and pale colours still stand out from
// the dialog.
QPixmap Swatch(uint32_t bgr)
{
    QPixmap p(22, 14);
    // The colour has red in its lowest byte, the reverse of Qt's usual RGB order: 0x0000FF comes
    // out red, 0xFF0000 blue.
    p.fill(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    QPainter painter(&p);
    painter.setPen(Qt::black);
    // A one-pixel outline covers one pixel more than the given width and height, so 21 x 13
    // exactly frames the 22 x 14 picture.
    painter.drawRect(0, 0, 21, 13);
    return p;
}

// The value of the period's text as a whole number; nullopt when it reads as no number.
std::optional<int32_t> PeriodValue(const QString& text)
{
    const std::optional<double> v = kvform::NumericValue(text.toStdString());
    if (!v) return std::nullopt;
    return kvform::WholeNumber(*v);
}

} // namespace

fomSetup::fomSetup(QWidget* owner) : QDialog(owner)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomSetup"));
    setWindowTitle(QStringLiteral("オプション設定"));

    static const char* const pageCaptions[4] = {"アイコン", "ビュアー", "データベース", "その他"};
    static const char* const frameCaptions[4] = {"アイコンの表示", "ビュアー", "データベースの登録", "その他"};
    // A disabled button that takes no focus serves as the raised border behind the pages. It is
    // created before them, so they stack above it.
    cmdPage = new QPushButton(this);
    cmdPage->setObjectName(QStringLiteral("cmdPage"));
    cmdPage->setEnabled(false);
    cmdPage->setFocusPolicy(Qt::NoFocus);
    cmdPage->setGeometry(8, 32, 404, 252);
    auto* pages = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(Q(pageCaptions[i]), this);
        b->setObjectName(QStringLiteral("optPage%1").arg(i));
        b->setCheckable(true);
        // Otherwise a page button holding the focus would take Enter away from the OK button.
        b->setAutoDefault(false);
        b->setGeometry(8 + i * 92, 6, 90, 24);
        pages->addButton(b, i);
        optPage[static_cast<size_t>(i)] = b;
        auto* f = new QWidget(this);
        f->setObjectName(QStringLiteral("frmPage%1").arg(i));
        f->setWindowTitle(Q(frameCaptions[i]));
        f->setAccessibleName(Q(frameCaptions[i]));
        frmPage[static_cast<size_t>(i)] = f;
    }
    // idClicked comes only from the user's clicks, not from setChecked, which is why Form_Load
    // calls optPage_Click itself.
    connect(pages, &QButtonGroup::idClicked, this, [this](int i) { optPage_Click(i); });

    // ---- Page 0
    QWidget* p = frmPage[0];
    chkFileViewFlg = Check(p, "chkFileViewFlg", "全てのファイルを表示する(&A)", 8, 6);
    chkFileNameFlg = Check(p, "chkFileNameFlg", "ファイル名を表示する(&N)", 8, 28);
    chkSortMark = Check(p, "chkSortMark", "ソートマークを表示する(&O)", 8, 50);
    fraFrameStyle = Group(p, "fraFrameStyle", "枠の種類(&E)", 8, 76, 186, 72);
    static const char* const frames[4] = {"なし", "写真", "額縁-木", "額縁-金属"};
    Options(optFrameStyle, "optFrameStyle", frames, fraFrameStyle, 12, 20, 84, 24, 2, 82);
    fraViewOfset = Group(p, "fraViewOfset", "アイコンの間隔(&I)", 202, 76, 186, 72);
    static const char* const ofsets[3] = {"狭い", "普通", "広い"};
    Options(optViewOfset, "optViewOfset", ofsets, fraViewOfset, 12, 30, 58, 0, 3, 56);
    fraNothingPar = Group(p, "fraNothingPar", "未実装ファイルの表示濃度(&T)", 8, 156, 380, 56);
    hscNothingPar = new QScrollBar(Qt::Horizontal, fraNothingPar);
    hscNothingPar->setObjectName(QStringLiteral("hscNothingPar"));
    hscNothingPar->setRange(0, 100);
    hscNothingPar->setSingleStep(1);
    hscNothingPar->setPageStep(10);
    hscNothingPar->setGeometry(12, 24, 290, 18);
    hscNothingPar->setFocusPolicy(Qt::StrongFocus);
    lblNothingPar = new QLabel(fraNothingPar);
    lblNothingPar->setObjectName(QStringLiteral("lblNothingPar"));
    lblNothingPar->setGeometry(310, 22, 62, 20);
    lblNothingPar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The change and the drag alike.
    connect(hscNothingPar, &QScrollBar::valueChanged, this, [this] { hscNothingPar_Change(); });

    // ---- Page 1
    p = frmPage[1];
    chkViewMode = Check(p, "chkViewMode", "ウィンドウに合わせて拡大/縮小する(&Z)", 8, 6);
    chkResizeMode = Check(p, "chkResizeMode", "高画質で拡大/縮小する （遅い） (&L)", 26, 28, 362);
    // Matches the fitting box, which starts unticked; chkViewMode_Click enables this one when
    // fitting is ticked.
    chkResizeMode->setEnabled(false);
    chkCursolViewFlg = Check(p, "chkCursolViewFlg", "常にカーソル位置の画像を表示する(&V)", 8, 50);
    chkTopMost = Check(p, "chkTopMost", "常に最前面に表示する(&T)", 8, 72);
    // Bound to toggled rather than clicked, so a change made from code also updates the quality
    // box.
    connect(chkViewMode, &QCheckBox::toggled, this, [this] { chkViewMode_Click(); });
    fraViewerAnchor = Group(p, "fraViewerAnchor", "表示の基準位置(&C)", 8, 100, 186, 100);
    Options(optViewerAnchor, "optViewerAnchor", nullptr, fraViewerAnchor, 14, 22, 22, 24, 3, 20);
    lblViewerAnchor = new QLabel(fraViewerAnchor);
    lblViewerAnchor->setObjectName(QStringLiteral("lblViewerAnchor"));
    lblViewerAnchor->setGeometry(94, 46, 84, 20);
    for (int i = 0; i < 9; ++i)
        connect(optViewerAnchor[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this, i] { optViewerAnchor_Click(i); });
    fraBackColor = Group(p, "fraBackColor", "背景色(&B)", 202, 100, 186, 100);
    Options(optBackColor, "optBackColor", nullptr, fraBackColor, 12, 22, 84, 24, 2, 60);
    // One colour per option, in the order of kBackColorNames; the first two follow the system's
    // current colours.
    const uint32_t swatches[4] = {platform::GetSysColor(platform::kColorBtnFace), platform::GetSysColor(platform::kColorWindow), 0xFFFFFF, 0};
    for (int i = 0; i < 4; ++i) {
        QRadioButton* b = optBackColor[static_cast<size_t>(i)];
        b->setIcon(QIcon(Swatch(swatches[i])));
        b->setIconSize(QSize(22, 14));
        connect(b, &QRadioButton::clicked, this, [this, i] { optBackColor_Click(i); });
    }
    lblBackColor = new QLabel(fraBackColor);
    lblBackColor->setObjectName(QStringLiteral("lblBackColor"));
    lblBackColor->setGeometry(14, 72, 160, 20);

    // ---- Page 2
    p = frmPage[2];
    chkSusieFlg = Check(p, "chkSusieFlg", "Susie プラグインを自動認識する(&S)", 8, 6);
    fraMemoType = Group(p, "fraMemoType", "コメント情報(&M)", 8, 34, 380, 92);
    static const char* const memos[3] = {"なし", "画像から取得", "Info.txt から取得"};
    Options(optMemoType, "optMemoType", memos, fraMemoType, 14, 22, 0, 22, 1, 300);
    // The user cannot pick this option, but a disabled button can still be checked from code, so a
    // stored 1 is shown and kept by OK.
    optMemoType[1]->setEnabled(false);

    // ---- Page 3
    p = frmPage[3];
    chkVolumeMode = Check(p, "chkVolumeMode", "シリアル番号の無いドライブにマークファイルを作成する(&M)", 8, 6);
    chkAutoSearchMode = Check(p, "chkAutoSearchMode", "検索結果を自動で開く(&A)", 8, 28);
    chkAutoRenameFlg = Check(p, "chkAutoRenameFlg", "自動リネーム機能を使用する(&R)", 8, 50);
    fraFolderMode = Group(p, "fraFolderMode", "フォルダの通常動作(&F)", 8, 78, 186, 52);
    static const char* const folders[2] = {"単数", "複数"};
    Options(optFolderMode, "optFolderMode", folders, fraFolderMode, 14, 24, 80, 0, 2, 76);
    fraDelMode = Group(p, "fraDelMode", "削除の通常動作(&K)", 202, 78, 186, 52);
    static const char* const dels[2] = {"ごみ箱", "削除"};
    Options(optDelMode, "optDelMode", dels, fraDelMode, 14, 24, 80, 0, 2, 76);
    fraDelPeriod = Group(p, "fraDelPeriod", "不要情報の保存期間(&D)", 8, 138, 186, 56);
    txtDelPeriod = new QLineEdit(fraDelPeriod);
    txtDelPeriod->setObjectName(QStringLiteral("txtDelPeriod"));
    // Five characters are just enough for kPeriodLimit, 10000.
    txtDelPeriod->setMaxLength(5);
    txtDelPeriod->setGeometry(14, 22, 70, 22);
    // Lets eventFilter see the arrow keys before the line edit does.
    txtDelPeriod->installEventFilter(this);
    lblDelPeriodUnit = new QLabel(Q("日"), fraDelPeriod);
    lblDelPeriodUnit->setObjectName(QStringLiteral("lblDelPeriodUnit"));
    lblDelPeriodUnit->setGeometry(90, 24, 30, 20);

    // The four pages lie on top of one another, four pixels inside the border; optPage_Click shows
    // one at a time.
    for (QWidget* f : frmPage) f->setGeometry(12, 36, 396, 244);

    cmdOK = kvform::DialogButton(QStringLiteral("OK"), QStringLiteral("cmdOK"), this);
    cmdOK->setDefault(true);
    cmdCancel = kvform::DialogButton(QStringLiteral("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdOK->setGeometry(228, 292, 88, 26);
    cmdCancel->setGeometry(324, 292, 88, 26);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    setFixedSize(420, 326);

    Form_Load();
}

// Runs once, from the constructor, after the controls exist. Choices go through Index, so an
// out-of-range value selects the default instead of indexing past an option array.
void fomSetup::Form_Load()
{
    optPage[0]->setChecked(true);
    optPage_Click(0);
    const SettingsRec defaults;
    const SettingsRec& s = Settings;
    chkFileViewFlg->setChecked(s.FileViewFlg);
    chkFileNameFlg->setChecked(s.FileNameFlg);
    chkSortMark->setChecked(s.ViewSortMark == 1);
    optFrameStyle[static_cast<size_t>(Index(s.FrameStyle, 4, defaults.FrameStyle))]->setChecked(true);
    // Bit 1 (high quality) stands only beside bit 0 (fitting).
    const int32_t viewMode = s.ViewMode == 0 || s.ViewMode == 1 || s.ViewMode == 3 ? s.ViewMode : defaults.ViewMode;
    chkViewMode->setChecked((viewMode & 1) != 0);
    // toggled fires only on a change, so this call also covers a box that was already in the
    // wanted state.
    chkViewMode_Click();
    chkResizeMode->setChecked((viewMode & 2) != 0);
    optMemoType[static_cast<size_t>(Index(s.PicMemoType, 3, defaults.PicMemoType))]->setChecked(true);
    chkSusieFlg->setChecked(s.SusieFlg);
    chkAutoRenameFlg->setChecked(s.AutoRenameFlg);
    chkCursolViewFlg->setChecked(s.CursolViewFlg);
    const int32_t anchor = Index(s.ViewerAnchor, 9, defaults.ViewerAnchor);
    optViewerAnchor[static_cast<size_t>(anchor)]->setChecked(true);
    optViewerAnchor_Click(anchor);
    const int32_t back = Index(s.ViewBackColor, 4, defaults.ViewBackColor);
    optBackColor[static_cast<size_t>(back)]->setChecked(true);
    optBackColor_Click(back);
    chkTopMost->setChecked(s.ViewTopMost);
    // Any spacing can be shown: below 25 is narrow, 25 normal, above 25 wide. A stored 30 opens as
    // wide, and OK then stores 40 for it.
    optViewOfset[s.ViewOfset < 25 ? 0 : s.ViewOfset == 25 ? 1 : 2]->setChecked(true);
    txtDelPeriod->setText(QString::number(s.DelPeriod));
    optDelMode[static_cast<size_t>(Index(s.DelMode, 2, defaults.DelMode))]->setChecked(true);
    optFolderMode[static_cast<size_t>(Index(s.FolderMode, 2, defaults.FolderMode))]->setChecked(true);
    chkAutoSearchMode->setChecked((s.AutoSearchMode & 1) != 0);
    {
        // The label is written once below instead of through the signal. A stored 0 equals the
        // bar's starting value and would send no signal at all, leaving the label empty.
        const QSignalBlocker quiet(hscNothingPar);
        // The count is 101 because the bar's values run from 0 to 100 inclusive.
        hscNothingPar->setValue(Index(s.NothingPar, 101, defaults.NothingPar));
    }
    hscNothingPar_Change();
    chkVolumeMode->setChecked((s.VolumeMode & 1) != 0);
}

// Starts from -1, so closing by Escape or the window frame counts as a cancel; only cmdOK_Click
// sets 0. The controls are not reloaded here, so a second call on the same object shows them as
// they were left.
int32_t fomSetup::View()
{
    result_ = -1;
    exec();
    return result_;
}

int32_t fomSetup::CurrentPage() const
{
    // isHidden reports what optPage_Click set even before the dialog is on screen, when isVisible
    // would be false for each page. The result is -1 if no page is shown.
    for (size_t i = 0; i < frmPage.size(); ++i)
        if (!frmPage[i]->isHidden()) return static_cast<int32_t>(i);
    return -1;
}

// Index equals the page button's id; a number outside 0..3 would hide all the pages. The parameter
// hides the helper function of the same name inside this method.
void fomSetup::optPage_Click(int32_t Index)
{
    for (size_t i = 0; i < frmPage.size(); ++i) frmPage[i]->setVisible(static_cast<int32_t>(i) == Index);
}

void fomSetup::chkViewMode_Click()
{
    if (chkViewMode->isChecked()) {
        chkResizeMode->setEnabled(true);
    } else {
        // Clearing the box as well as disabling it means cmdOK_Click cannot store bit 1 without
        // bit 0.
        chkResizeMode->setChecked(false);
        chkResizeMode->setEnabled(false);
    }
}

void fomSetup::hscNothingPar_Change() { lblNothingPar->setText(QStringLiteral("%1 ％").arg(hscNothingPar->value())); }

void fomSetup::optViewerAnchor_Click(int32_t Index)
{
    if (Index >= 0 && Index < 9) lblViewerAnchor->setText(Q(kAnchorNames[Index]));
}

void fomSetup::optBackColor_Click(int32_t Index)
{
    if (Index >= 0 && Index < 4) lblBackColor->setText(Q(kBackColorNames[Index]));
}

void fomSetup::txtDelPeriod_KeyDown(int Key)
{
    if (Key != Qt::Key_Up && Key != Qt::Key_Down) return;
    const std::optional<int32_t> v = PeriodValue(txtDelPeriod->text());
    if (!v) return;
    // Widened to 64 bits so that the step cannot overflow, whatever number was read. At 10000 Up
    // gives 10001 and at 0 Down gives -1; both are refused and the text stays.
    const int64_t next = static_cast<int64_t>(*v) + (Key == Qt::Key_Up ? 1 : -1);
    if (next < 0 || next > kPeriodLimit) return;
    txtDelPeriod->setText(QString::number(next));
}

bool fomSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtDelPeriod && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            txtDelPeriod_KeyDown(key);
            // Both arrows are swallowed even when the value does not change, so the line edit
            // never acts on them; other keys reach it as usual.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void fomSetup::cmdOK_Click()
{
    // Text that is no number becomes -1 and so shares the refusal of a negative period. The dialog
    // stays open and Settings is untouched.
    const int32_t period = PeriodValue(txtDelPeriod->text()).value_or(-1);
    if (period < 0) {
        platform::MsgBox("不要情報の保存期間が不正です。", platform::vbExclamation, "Kavrel");
        txtDelPeriod->setFocus(Qt::OtherFocusReason);
        txtDelPeriod->selectAll();
        return;
    }
    SettingsRec& s = Settings;
    s.FileViewFlg = chkFileViewFlg->isChecked();
    s.FileNameFlg = chkFileNameFlg->isChecked();
    s.FrameStyle = Chosen(optFrameStyle);
    s.ViewSortMark = chkSortMark->isChecked() ? 1 : 0;
    s.PicMemoType = Chosen(optMemoType);
    // Yields 0, 1 or 3, the values Form_Load accepts.
    s.ViewMode = (chkViewMode->isChecked() ? 1 : 0) + 2 * (chkResizeMode->isChecked() ? 1 : 0);
    s.SusieFlg = chkSusieFlg->isChecked();
    s.AutoRenameFlg = chkAutoRenameFlg->isChecked();
    s.CursolViewFlg = chkCursolViewFlg->isChecked();
    s.ViewOfset = kOfsets[Chosen(optViewOfset)];
    s.ViewerAnchor = Chosen(optViewerAnchor);
    s.ViewBackColor = Chosen(optBackColor);
    s.ViewTopMost = chkTopMost->isChecked();
    s.DelMode = Chosen(optDelMode);
    s.FolderMode = Chosen(optFolderMode);
    s.DelPeriod = period;
    s.AutoSearchMode = chkAutoSearchMode->isChecked() ? 1 : 0;
    s.NothingPar = hscNothingPar->value();
    s.VolumeMode = chkVolumeMode->isChecked() ? 1 : 0;
    // Set before accept, because accept ends exec and View then returns this value.
    result_ = 0;
    accept();
}

void fomSetup::cmdCancel_Click()
{
    result_ = -1;
    reject();
}

void FillOptionEntries(DialogEntryPoints& entries)
{
    // A new dialog for each opening, so it loads the settings as they are at that moment; View
    // blocks until it closes, and its 0 or -1 goes back to the caller.
    entries.Setup = [](QWidget* owner) {
        fomSetup dialog(owner);
        return dialog.View();
    };
    entries.Version = [](QWidget* owner) { ShowVersionWindow(owner, "Kavrel", VersionStamp, true); };
}
