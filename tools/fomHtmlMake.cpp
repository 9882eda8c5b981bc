/*
 * Lets the user set up an HTML album over one of the file sets, checks the input, runs the
 * generator and stores the choices after a successful run. Form_Load fills the controls from
 * Settings.Html, and the change handlers keep m_setCount, m_rows, m_cols, m_colors and m_quality
 * in step with them, so that ShowHtmlNames can preview the numbering. cmdExit_Click reads the
 * boxes again into an HtmlJobRec and hands it to WriteHtmlPages together with m_work. During that
 * call m_running turns cancelling and closing into stop requests through m_work.CancelRequest.
 */
#include "fomHtmlMake.h"

#include "BatchForms.h"
#include "DriveTable.h"
#include "FormCommon.h"
#include "SystemServices.h"
#include "fomColorPalet.h"
#include "modFileCom.h"
#include "modFolderDlg3.h"
#include "modHtmlMake.h"
#include "modSettings.h"
#include "modShellEx.h"
#include "modStdLib.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

using batchform::Buttons;
using batchform::ButtonFace;
using batchform::Label;
using batchform::Option;

// The C buttons write this text into a colour box. The box's change signal then parses it like
// typed text, so m_colors needs no separate reset.
const char* const kDefaultColor = "（標準）";

// A whole number from 1 to 999 of a numeric text.
std::optional<int32_t> Count999(const QString& text)
{
    const std::optional<double> v = kvform::NumericValue(text.toStdString());
    if (!v) return std::nullopt;
    const std::optional<int32_t> w = kvform::WholeNumber(*v);
    // Both ends are included: 1 and 999 pass, 0 and 1000 give no value. The lower bound keeps rows
    // times columns above zero where it is used as a divisor.
    if (!w || *w < 1 || *w > 999) return std::nullopt;
    return w;
}

// The first number of a series, which counts from 0, written as wide as its last one so that both
// ends of the preview line up.
std::string Zeros(int32_t value) { return std::string(static_cast<size_t>(DecimalDigits(value)), '0'); }

// The picture of a layout button: the frame set, the table or the list, drawn in lines.
QIcon LayoutIcon(int style)
{
    // The canvas has the same 40 by 32 size as the buttons' icon size, so the one-pixel lines are
    // not scaled.
    QImage img(40, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 37, 29);
    p.setBrush(QColor(90, 120, 200));
    if (style == 0) {
        p.drawLine(12, 1, 12, 30);
        for (int y = 5; y < 28; y += 6) p.drawRect(4, y, 5, 3);
        p.drawRect(17, 6, 17, 19);
    } else if (style == 1) {
        // The bounds give rows at y 5, 13 and 21 and columns at x 5, 13, 21 and 29, so twelve
        // squares stand inside the outline.
        for (int y = 5; y < 26; y += 8)
            for (int x = 5; x < 34; x += 8) p.drawRect(x, y, 5, 5);
    } else {
        for (int y = 4; y < 28; y += 8) {
            p.drawRect(5, y, 6, 5);
            p.drawLine(15, y + 2, 33, y + 2);
        }
    }
    return QIcon(QPixmap::fromImage(img));
}

} // namespace

// Makes the controls first and places them afterwards. Qt's tab order follows the order of
// creation, so moving a creation line changes the keyboard path even if the layout stays the same.
fomHtmlMake::fomHtmlMake(QWidget* parent) : BatchFileDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomHtmlMake"));
    setWindowTitle(QString::fromUtf8("HTML作成"));
    // The colour picker and the opening of the finished page are reached through these two
    // members, so the handlers do not depend on the real dialog or shell.
    ChooseColor = [this](int32_t c) { return fomColorPalet(this).View(c); };
    OpenFile = [](std::string_view file, int32_t style) { return ShellExecOpen(file, style); };

    // Parent of every control but the command buttons. Disabling it during a run freezes the form
    // while cancel stays usable.
    picPanel = new QWidget(this);
    picPanel->setObjectName(QStringLiteral("picPanel"));
    QWidget* P = picPanel;

    QHBoxLayout* srcRow = SourceRow(P);

    // Layout: picture buttons without captions.
    auto* styleGroup = new QButtonGroup(this);
    const char* const styleTips[] = {"フレーム", "表", "リスト"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(P);
        b->setObjectName(QStringLiteral("optStyle%1").arg(i));
        b->setCheckable(true);
        b->setIcon(LayoutIcon(i));
        b->setIconSize(QSize(40, 32));
        b->setToolTip(QString::fromUtf8(styleTips[i]));
        styleGroup->addButton(b, i);
        optStyle[static_cast<size_t>(i)] = b;
    }
    txtLowNums = new QLineEdit(P);
    txtLowNums->setObjectName(QStringLiteral("txtLowNums"));
    txtLineNums = new QLineEdit(P);
    txtLineNums->setObjectName(QStringLiteral("txtLineNums"));
    for (QLineEdit* e : {txtLowNums, txtLineNums}) {
        e->setMaxLength(3);
        e->setFixedWidth(48);
        // Sends the boxes' key presses through eventFilter, which makes the up and down keys step
        // the number.
        e->installEventFilter(this);
    }

    auto* colors = new QGridLayout;
    const char* const colorNames[] = {"背景色(&B)：", "文字色(&T)：", "リンク色(&L)：", "既読色(&V)：", "選択色(&A)："};
    for (int i = 0; i < 5; ++i) {
        const auto k = static_cast<size_t>(i);
        txtColor[k] = new QLineEdit(P);
        txtColor[k]->setObjectName(QStringLiteral("txtColor%1").arg(i));
        // Seven characters hold a colour written as #RRGGBB, and the four characters of
        // kDefaultColor fit as well.
        txtColor[k]->setMaxLength(7);
        txtColor[k]->setFixedWidth(80);
        lblCName[k] = Label(colorNames[i], txtColor[k], P);
        lblCName[k]->setObjectName(QStringLiteral("lblCName%1").arg(i));
        // A label does not paint its own background by default. Without this the Window colour set
        // in RefreshColorLabels would not show.
        lblCName[k]->setAutoFillBackground(true);
        cmdColor[k] = new QPushButton(QStringLiteral("..."), P);
        cmdColor[k]->setObjectName(QStringLiteral("cmdColor%1").arg(i));
        cmdClear[k] = new QPushButton(QStringLiteral("C"), P);
        cmdClear[k]->setObjectName(QStringLiteral("cmdClear%1").arg(i));
        for (QPushButton* b : {cmdColor[k], cmdClear[k]}) b->setFixedWidth(28);
        colors->addWidget(lblCName[k], i, 0);
        colors->addWidget(txtColor[k], i, 1);
        colors->addWidget(cmdColor[k], i, 2);
        colors->addWidget(cmdClear[k], i, 3);
        // The index is captured by value, because the loop variable is gone by the time the signal
        // comes.
        connect(txtColor[k], &QLineEdit::textChanged, this, [this, i] { txtColor_Change(i); });
        connect(cmdColor[k], &QPushButton::clicked, this, [this, i] { cmdColor_Click(i); });
        connect(cmdClear[k], &QPushButton::clicked, this,
                [this, k] { txtColor[k]->setText(QString::fromUtf8(kDefaultColor)); });
    }
    colors->setColumnStretch(4, 1);
    chkFileName = new QCheckBox(QString::fromUtf8("ファイル名を表示する(&N)"), P);
    chkFileName->setObjectName(QStringLiteral("chkFileName"));
    chkMemo = new QCheckBox(QString::fromUtf8("メモを表示する(&M)"), P);
    chkMemo->setObjectName(QStringLiteral("chkMemo"));

    txtFolderName = new QLineEdit(P);
    txtFolderName->setObjectName(QStringLiteral("txtFolderName"));
    cmdFolderName = new QPushButton(QStringLiteral("..."), P);
    cmdFolderName->setObjectName(QStringLiteral("cmdFolderName"));
    cmdFolderName->setFixedWidth(28);
    txtFileName = new QLineEdit(P);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    auto* sfxGroup = new QButtonGroup(this);
    optSfx[0] = Option(".htm", QStringLiteral("optSfx0"), sfxGroup, 0, P);
    optSfx[1] = Option(".html", QStringLiteral("optSfx1"), sfxGroup, 1, P);
    txtSubName = new QLineEdit(P);
    txtSubName->setObjectName(QStringLiteral("txtSubName"));
    lblSubName = new QLabel(P);
    lblSubName->setObjectName(QStringLiteral("lblSubName"));
    auto* picGroup = new QButtonGroup(this);
    optPicFile[0] = Option("すべてコピーする", QStringLiteral("optPicFile0"), picGroup, 0, P);
    optPicFile[1] = Option("元の場所にリンクする", QStringLiteral("optPicFile1"), picGroup, 1, P);
    txtSrcName = new QLineEdit(P);
    txtSrcName->setObjectName(QStringLiteral("txtSrcName"));
    lblSrcName = new QLabel(P);
    lblSrcName->setObjectName(QStringLiteral("lblSrcName"));
    txtSumName = new QLineEdit(P);
    txtSumName->setObjectName(QStringLiteral("txtSumName"));
    lblSumName = new QLabel(P);
    lblSumName->setObjectName(QStringLiteral("lblSumName"));
    for (QLineEdit* e : {txtFileName, txtSubName, txtSrcName, txtSumName}) e->setFixedWidth(90);

    auto* thumbGroup = new QButtonGroup(this);
    optThumbType[0] = Option("JPEG", QStringLiteral("optThumbType0"), thumbGroup, 0, P);
    optThumbType[1] = Option("PNG", QStringLiteral("optThumbType1"), thumbGroup, 1, P);
    for (int i = 0; i < 2; ++i) {
        frmSumQualtyPanel[static_cast<size_t>(i)] = new QWidget(P);
        frmSumQualtyPanel[static_cast<size_t>(i)]->setObjectName(QStringLiteral("frmSumQualtyPanel%1").arg(i));
    }
    {
        QWidget* page = frmSumQualtyPanel[0];
        auto* group = new QButtonGroup(page);
        group->setExclusive(false); // a quality between the presets selects none
        const char* const presets[] = {"低画質", "標準", "高画質"};
        for (int i = 0; i < 3; ++i)
            optSumQualty[static_cast<size_t>(i)] = Option(presets[i], QStringLiteral("optSumQualty%1").arg(i), group, i, page);
        hscQualty = new QScrollBar(Qt::Horizontal, page);
        hscQualty->setObjectName(QStringLiteral("hscQualty"));
        hscQualty->setRange(0, 100);
        hscQualty->setPageStep(10);
        lblQualty = new QLabel(page);
        lblQualty->setObjectName(QStringLiteral("lblQualty"));
        lblQualty->setMinimumWidth(48);
        auto* g = new QGridLayout(page);
        g->setContentsMargins(0, 0, 0, 0);
        auto* row = new QHBoxLayout;
        for (QRadioButton* b : optSumQualty) row->addWidget(b);
        row->addStretch(1);
        g->addLayout(row, 0, 0, 1, 2);
        g->addWidget(hscQualty, 1, 0);
        g->addWidget(lblQualty, 1, 1);
        // With a non-exclusive group, a click on the preset already checked unchecks it.
        // SetJpegQualty sets the three buttons again, which restores the mark.
        connect(group, &QButtonGroup::idClicked, this, [this](int i) { SetJpegQualty(batchform::kJpegQualityPresets[static_cast<size_t>(i)]); });
        connect(hscQualty, &QScrollBar::valueChanged, this, [this](int v) {
            // A value equal to m_quality has already been shown, so only a real move of the scroll
            // bar goes on to update the presets and the label.
            if (v != m_quality) SetJpegQualty(v);
        });
    }
    {
        QWidget* page = frmSumQualtyPanel[1];
        auto* group = new QButtonGroup(page);
        optPngQualty[0] = Option("フルカラー", QStringLiteral("optPngQualty0"), group, 0, page);
        optPngQualty[1] = Option("256色", QStringLiteral("optPngQualty1"), group, 1, page);
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(optPngQualty[0]);
        row->addWidget(optPngQualty[1]);
        row->addStretch(1);
    }
    auto* frameGroup = new QButtonGroup(this);
    const char* const frames[] = {"なし", "写真", "額縁-木", "額縁-金属"};
    for (int i = 0; i < 4; ++i)
        optFrameStyle[static_cast<size_t>(i)] = Option(frames[i], QStringLiteral("optFrameStyle%1").arg(i), frameGroup, i, P);
    chkExecExplorer = new QCheckBox(QString::fromUtf8("作成後ブラウザ起動(&W)"), P);
    chkExecExplorer->setObjectName(QStringLiteral("chkExecExplorer"));
    MakeCommandButtons(QString::fromUtf8("作成開始"));

    // ---- placement
    auto* left = new QVBoxLayout;
    left->addLayout(srcRow);
    {
        // The controls were made on P. They pass to this box when its layout takes them, but
        // remain below P and so are still disabled with it.
        auto* box = new QGroupBox(QString::fromUtf8("ページ"), P);
        auto* v = new QVBoxLayout(box);
        auto* styles = new QHBoxLayout;
        for (QToolButton* b : optStyle) styles->addWidget(b);
        styles->addStretch(1);
        v->addLayout(styles);
        auto* nums = new QHBoxLayout;
        nums->addWidget(Label("１ページの画像の数(&E)：", txtLowNums, box));
        nums->addWidget(txtLowNums);
        nums->addWidget(new QLabel(QString::fromUtf8("列 ×"), box));
        nums->addWidget(txtLineNums);
        nums->addWidget(new QLabel(QString::fromUtf8("行"), box));
        nums->addStretch(1);
        v->addLayout(nums);
        v->addLayout(colors);
        v->addWidget(chkFileName);
        v->addWidget(chkMemo);
        left->addWidget(box);
    }
    auto* right = new QVBoxLayout;
    {
        auto* box = new QGroupBox(QString::fromUtf8("ファイル"), P);
        auto* g = new QGridLayout(box);
        g->addWidget(Label("作成フォルダ(&F)：", txtFolderName, box), 0, 0);
        auto* folder = new QHBoxLayout;
        folder->addWidget(txtFolderName, 1);
        folder->addWidget(cmdFolderName);
        g->addLayout(folder, 0, 1, 1, 2);
        g->addWidget(Label("トップページ(&I)：", txtFileName, box), 1, 0);
        auto* top = new QHBoxLayout;
        top->addWidget(txtFileName);
        top->addWidget(optSfx[0]);
        top->addWidget(optSfx[1]);
        top->addStretch(1);
        g->addLayout(top, 1, 1, 1, 2);
        g->addWidget(Label("ページフォルダ(&P)：", txtSubName, box), 2, 0);
        g->addWidget(txtSubName, 2, 1);
        g->addWidget(lblSubName, 2, 2);
        auto* pics = new QHBoxLayout;
        pics->addWidget(optPicFile[0]);
        pics->addWidget(optPicFile[1]);
        pics->addStretch(1);
        g->addWidget(new QLabel(QString::fromUtf8("画像ファイル："), box), 3, 0);
        g->addLayout(pics, 3, 1, 1, 2);
        g->addWidget(Label("コピー画像(&C)：", txtSrcName, box), 4, 0);
        g->addWidget(txtSrcName, 4, 1);
        g->addWidget(lblSrcName, 4, 2);
        g->addWidget(Label("サムネイル(&U)：", txtSumName, box), 5, 0);
        g->addWidget(txtSumName, 5, 1);
        g->addWidget(lblSumName, 5, 2);
        g->setColumnStretch(2, 1);
        right->addWidget(box);
    }
    {
        auto* box = new QGroupBox(QString::fromUtf8("サムネイル"), P);
        auto* v = new QVBoxLayout(box);
        auto* types = new QHBoxLayout;
        types->addWidget(new QLabel(QString::fromUtf8("形式："), box));
        types->addWidget(optThumbType[0]);
        types->addWidget(optThumbType[1]);
        types->addStretch(1);
        v->addLayout(types);
        // The two quality panels take one place.
        auto* panels = new QGridLayout;
        // Both panels sit in the same grid cell, so optThumbType_Click has to hide one whenever it
        // shows the other.
        panels->addWidget(frmSumQualtyPanel[0], 0, 0);
        panels->addWidget(frmSumQualtyPanel[1], 0, 0);
        v->addLayout(panels);
        auto* framesRow = new QHBoxLayout;
        framesRow->addWidget(new QLabel(QString::fromUtf8("枠："), box));
        for (QRadioButton* b : optFrameStyle) framesRow->addWidget(b);
        framesRow->addStretch(1);
        v->addLayout(framesRow);
        right->addWidget(box);
    }
    right->addWidget(chkExecExplorer);
    right->addStretch(1);
    auto* panel = new QGridLayout(P);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(left, 0, 0);
    panel->addLayout(right, 0, 1);
    LayOutBatchDialog(P);

    // Connected after all controls exist, because these handlers end in ShowHtmlNames, which reads
    // and writes widgets from both halves of the form. idClicked comes from user clicks and not
    // from setChecked, so Form_Load has to call the option handlers itself.
    connect(cboSrcFile, &QComboBox::currentIndexChanged, this, [this] { cboSrcFile_Click(); });
    connect(styleGroup, &QButtonGroup::idClicked, this, [this](int i) { optStyle_Click(i); });
    connect(picGroup, &QButtonGroup::idClicked, this, [this](int i) { optPicFile_Click(i); });
    connect(thumbGroup, &QButtonGroup::idClicked, this, [this](int i) { optThumbType_Click(i); });
    connect(txtLowNums, &QLineEdit::textChanged, this, [this] {
        // The columns count only in the table layout, the others use one. Text that is not a valid
        // count leaves m_cols and the preview at the last good value.
        if (const auto v = Count999(txtLowNums->text()); v && Style() == 1) {
            m_cols = *v;
            ShowHtmlNames();
        }
    });
    connect(txtLineNums, &QLineEdit::textChanged, this, [this] {
        // Rows count in every layout. While the box is empty or invalid, the preview keeps the
        // last good number; cmdExit_Click checks the text itself.
        if (const auto v = Count999(txtLineNums->text())) {
            m_rows = *v;
            ShowHtmlNames();
        }
    });
    for (QLineEdit* e : {txtSubName, txtSrcName, txtSumName})
        connect(e, &QLineEdit::textChanged, this, [this] { ShowHtmlNames(); });
    connect(cmdFolderName, &QPushButton::clicked, this, [this] { cmdFolderName_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
}

int32_t fomHtmlMake::Style() const
{
    for (size_t i = 0; i < optStyle.size(); ++i)
        if (optStyle[i]->isChecked()) return static_cast<int32_t>(i);
    // Reached when no button is checked; the frame layout then stands in.
    return 0;
}

void fomHtmlMake::Form_Load()
{
    // Cleared on each load, so that a close request from an earlier run cannot end a later one.
    m_closeAfterRun = false;
    const HtmlSettingsRec& s = Settings.Html;
    // Starting values for the preview. They stay in force if a stored count turns out to be
    // outside 1 to 999, as the boxes' handlers then reject it.
    m_cols = 1;
    m_rows = 5;
    m_colors = {s.bgColor, s.textColor, s.linkColor, s.vlinkColor, s.alinkColor};
    {
        // Filling the box selects its first entry by itself. The signals are blocked and the index
        // is put back to -1, so that the selection below is a real change and runs
        // cboSrcFile_Click, even for entry 0.
        const QSignalBlocker block(cboSrcFile);
        cboSrcFile->clear();
        for (const char* entry : {"表示中の画像ファイル", "表示中のすべてのファイル", "選択中の画像ファイル", "選択中のすべてのファイル"})
            cboSrcFile->addItem(QString::fromUtf8(entry));
        cboSrcFile->setCurrentIndex(-1);
    }
    // Opens on the selected pictures if there are any, otherwise on the shown pictures. These are
    // positions in the box, not set numbers.
    cboSrcFile->setCurrentIndex(m_sets.selPics.empty() ? 0 : 2);

    // A stored value outside the offered options means the default.
    auto pick = [](auto& options, int32_t index, int32_t fallback) {
        // With three layouts, a stored 2 is taken as it is, while -1 or 3 gives the fallback. The
        // index used is returned so that the caller can pass it to the matching click handler.
        const size_t i = index >= 0 && static_cast<size_t>(index) < options.size() ? static_cast<size_t>(index)
                                                                                     : static_cast<size_t>(fallback);
        options[i]->setChecked(true);
        return static_cast<int32_t>(i);
    };
    // The layout is chosen before the counts are filled in, because the handler of txtLowNums
    // looks at Style() to decide whether the columns apply.
    optStyle_Click(pick(optStyle, s.StyleNo, 0));
    txtLowNums->setText(QString::number(s.LowNums));
    txtLineNums->setText(QString::number(s.LineNums));
    for (size_t i = 0; i < 5; ++i) txtColor[i]->setText(QString::fromStdString(FormatHtmlColor(m_colors[i])));
    chkFileName->setChecked(s.FileNameFlg);
    // The list layout ticks the memo box; the stored flag then has its say.
    if (chkMemo->isEnabled()) chkMemo->setChecked(s.MemoFlg);
    // The box shows and takes host paths; the settings keep the programs' form.
    txtFolderName->setText(QString::fromStdString(platform::PathForPeople(s.FolderName)));
    txtFileName->setText(QString::fromStdString(s.TopFileName));
    pick(optSfx, s.SfxType, 0);
    txtSubName->setText(QString::fromStdString(s.SubHeadName));
    // Called directly because setChecked below emits no idClicked; it sets whether the name of the
    // copies can be edited.
    optPicFile_Click(s.CopyFlg ? 0 : 1);
    optPicFile[s.CopyFlg ? 0 : 1]->setChecked(true);
    txtSrcName->setText(QString::fromStdString(s.PicHead));
    txtSumName->setText(QString::fromStdString(s.ThumbHead));
    // The button is checked before the handler runs, which matters because ShowHtmlNames takes the
    // thumbnail extension from the checked state.
    optThumbType_Click(pick(optThumbType, s.ThumbType, 0));
    pick(optPngQualty, s.PngQualty, 0);
    // Both ends of the range are valid qualities; a stored -1 or 101 becomes 80.
    SetJpegQualty(s.JpegQualty >= 0 && s.JpegQualty <= 100 ? s.JpegQualty : 80);
    pick(optFrameStyle, s.FrameStyle, 2);
    chkExecExplorer->setChecked(s.ExecExplorerFlg);
    // Needed besides the boxes' handlers, since setText emits no change signal when the text stays
    // the same.
    RefreshColorLabels();
    ShowHtmlNames();
}

void fomHtmlMake::cboSrcFile_Click()
{
    const int i = cboSrcFile->currentIndex();
    // Maps the entry's position to its set number: the box lists pictures before files, the sets
    // are numbered the other way. Entry 0 gives set 2, the shown pictures, and entry 3 gives set
    // 1, the selected files. cmdExit_Click holds the same table, and the two must agree or the
    // count shown would not match the files processed.
    static constexpr std::array<int32_t, 4> kinds{2, 0, 3, 1};
    m_setCount = static_cast<int32_t>(m_sets.Of(i >= 0 && i < 4 ? kinds[static_cast<size_t>(i)] : 2).size());
    lblSrcFileNum->setText(batchform::FileCountText(m_setCount));
    ShowHtmlNames();
}

void fomHtmlMake::optStyle_Click(int32_t index)
{
    const bool table = index == 1;
    // The memo box belongs to the list layout: choosing it ticks and enables the box, leaving it
    // clears and disables it.
    chkMemo->setChecked(index == 2);
    chkMemo->setEnabled(index == 2);
    txtLowNums->setEnabled(table);
    ButtonFace(txtLowNums, !table);
    // Falls back to one column first, so that an invalid column text in the table layout does not
    // leave an older number in the preview.
    m_cols = 1;
    if (table)
        if (const auto v = Count999(txtLowNums->text())) m_cols = *v;
    ShowHtmlNames();
}

void fomHtmlMake::optPicFile_Click(int32_t index)
{
    // The name prefix of the copies matters only when pictures are copied. With links the box is
    // disabled and drawn in the button face, and NamesUsable skips it.
    txtSrcName->setEnabled(index == 0);
    ButtonFace(txtSrcName, index != 0);
}

void fomHtmlMake::optThumbType_Click(int32_t index)
{
    frmSumQualtyPanel[0]->setVisible(index == 0);
    frmSumQualtyPanel[1]->setVisible(index == 1);
    for (QRadioButton* b : optSumQualty) b->setEnabled(index == 0);
    hscQualty->setEnabled(index == 0);
    // The thumbnail type decides the extension in the preview, so the names are shown again.
    ShowHtmlNames();
}

void fomHtmlMake::SetJpegQualty(int32_t q)
{
    // Stored before the controls are updated, so that m_quality is already right for anything that
    // compares against it. This is the value that goes into the job and the settings, not the
    // slider's.
    m_quality = q;
    batchform::ShowJpegQuality(q, optSumQualty, hscQualty, lblQualty);
}

void fomHtmlMake::ShowHtmlNames()
{
    if (!lblSubName) return;
    const int32_t n = m_setCount;
    // Computed in 64 bits, so that adding the page size to the file count below cannot overflow.
    const int64_t per = static_cast<int64_t>(m_rows) * m_cols;
    // Rounds up, so a partly filled page counts: 12 files at 5 rows and 1 column give (12 + 4) / 5
    // = 3 pages, numbered 0 to 2. The exact case of 10 files gives 2.
    const int64_t pages = per > 0 ? (n + per - 1) / per : 0;
    const auto last = static_cast<int32_t>(std::max<int64_t>(pages - 1, 0));
    const std::string Z = Zeros(last);
    lblSubName->setText(QString::fromStdString(
        last == 0 ? Z : Z + " ～ " + txtSubName->text().toStdString() + FormatSerialNo(last, static_cast<int32_t>(Z.size()))));
    const std::string ext = optThumbType[1]->isChecked() ? ".png" : ".jpg";
    // With no files there is no last number to show, and n - 1 below would be negative.
    if (n < 1) {
        lblSrcName->clear();
        lblSumName->clear();
        return;
    }
    // Files are numbered from 0, so the width comes from n - 1: for 100 files the last number is
    // 99, not 100.
    const std::string Y = Zeros(n - 1);
    if (n == 1) {
        // Copies show .* because each keeps the type of its source, whereas thumbnails share the
        // extension of the chosen type.
        lblSrcName->setText(QString::fromStdString(Y + ".*"));
        lblSumName->setText(QString::fromStdString(Y + ext));
        return;
    }
    const std::string lastNo = FormatSerialNo(n - 1, static_cast<int32_t>(Y.size()));
    lblSrcName->setText(QString::fromStdString(Y + ".* ～ " + txtSrcName->text().toStdString() + lastNo + ".*"));
    lblSumName->setText(QString::fromStdString(Y + ext + " ～ " + txtSumName->text().toStdString() + lastNo + ext));
}

void fomHtmlMake::txtColor_Change(int32_t index)
{
    // m_colors follows the text on every change, so the labels, cmdColor_Click and the job all
    // read the colour from there rather than from the box.
    m_colors[static_cast<size_t>(index)] = ParseHtmlColor(txtColor[static_cast<size_t>(index)]->text().toStdString());
    RefreshColorLabels();
}

void fomHtmlMake::RefreshColorLabels()
{
    auto qcolor = [](int32_t c, QColor fallback) {
        // The lowest byte is red, then green, then blue: 0x0000FF is pure red. A negative value
        // means no colour of its own and takes the fallback.
        return c < 0 ? fallback : QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    const QPalette app = QApplication::palette();
    const QColor back = qcolor(m_colors[0], app.color(QPalette::Button));
    // The background's own label uses the text colour, since its background is already the chosen
    // one. The other four show their own colour on it, which makes the labels a preview of the
    // page.
    const std::array<int32_t, 5> fore{m_colors[1], m_colors[1], m_colors[2], m_colors[3], m_colors[4]};
    for (size_t i = 0; i < 5; ++i) {
        if (!lblCName[i]) continue;
        QPalette p = lblCName[i]->palette();
        p.setColor(QPalette::Window, back);
        p.setColor(QPalette::WindowText, qcolor(fore[i], app.color(QPalette::ButtonText)));
        lblCName[i]->setPalette(p);
    }
}

void fomHtmlMake::cmdColor_Click(int32_t index)
{
    const int32_t now = m_colors[static_cast<size_t>(index)];
    // The picker needs a real colour to start from, so white replaces a negative value.
    const int32_t chosen = ChooseColor(now < 0 ? 0xFFFFFF : now);
    // A negative answer changes nothing. Otherwise only the box is written, and its change signal
    // updates m_colors and the labels.
    if (chosen >= 0) txtColor[static_cast<size_t>(index)]->setText(QString::fromStdString(FormatHtmlColor(chosen)));
}

void fomHtmlMake::cmdFolderName_Click()
{
    // The box holds a host path while BrowseFolder and IsDirExist work on the programs' form, so
    // the path is converted on the way in and back again on the way out.
    const std::string chosen = BrowseFolder(this, "HTMLファイルを作成するフォルダを選択して下さい。",
                                            platform::PathFromPeople(txtFolderName->text().toStdString()), 13);
    // An empty answer or a folder that does not exist leaves the box as it was.
    if (!chosen.empty() && IsDirExist(chosen))
        txtFolderName->setText(QString::fromStdString(platform::PathForPeople(chosen)));
}

bool fomHtmlMake::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == txtLowNums || watched == txtLineNums) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            auto* box = static_cast<QLineEdit*>(watched);
            const std::optional<double> v = kvform::NumericValue(box->text().toStdString());
            if (v) {
                // Up on 5 gives 6. Up on 999 or down on 1 would leave the range, so the text
                // stays. Setting the text runs the box's change handler, which updates the
                // preview.
                const double next = *v + (key == Qt::Key_Up ? 1 : -1);
                if (next >= 1 && next <= 999)
                    if (const auto w = kvform::WholeNumber(next)) box->setText(QString::number(*w));
            }
            // The key is used up even if the number did not change, so it goes no further; other
            // keys fall through to the normal handling.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void fomHtmlMake::Refuse(QLineEdit* box, const std::string& message)
{
    if (box) {
        // Focus and selection are set before the message, so that the user can type over the
        // refused text as soon as it is closed.
        box->setFocus();
        box->selectAll();
    }
    platform::MsgBox(message, platform::vbOKOnly | platform::vbExclamation, "");
}

bool fomHtmlMake::NamesUsable()
{
    const std::string ext = optSfx[1]->isChecked() ? ".html" : ".htm";
    const std::string top = txtFileName->text().toStdString();
    // Every name becomes part of a file or folder name in the album folder.
    for (QLineEdit* box : {txtFileName, txtSubName, txtSrcName, txtSumName}) {
        if (box == txtSrcName && !optPicFile[0]->isChecked()) continue;
        const std::string text = box->text().toStdString();
        // 3 is the one DiskNameCheck result accepted here. An empty top page name is refused
        // separately, as it would leave nothing but the extension.
        if ((box == txtFileName && text.empty()) || DiskNameCheck(text) != 3) {
            Refuse(box, "ファイル名に使えない文字が含まれています。");
            return false;
        }
    }
    // The frame layout has pages of its own called contents and view with the same extension,
    // which a top page of that name would collide with.
    if (Style() == 0 && (FileNameComp(top + ext, "contents" + ext) == 0 || FileNameComp(top + ext, "view" + ext) == 0)) {
        Refuse(txtFileName, "フレーム形式では、トップページに contents、view の名前は使えません。");
        return false;
    }
    // Copies and thumbnails are both a prefix followed by the same serial number, so with equal
    // prefixes a copied .jpg and its .jpg thumbnail would share one name. Linked pictures produce
    // no copies and need no check.
    if (optPicFile[0]->isChecked() && FileNameComp(txtSrcName->text().toStdString(), txtSumName->text().toStdString()) == 0) {
        Refuse(txtSrcName, "コピー画像とサムネイルには別の名前を指定して下さい。");
        return false;
    }
    return true;
}

void fomHtmlMake::cmdExit_Click()
{
    // A run is still inside this method, so a click that arrives meanwhile must not start a second
    // one.
    if (m_running) return;
    if (m_setCount < 1) {
        Refuse(nullptr, "画像ファイルが選択されていません。");
        return;
    }
    const std::string folderText = platform::PathFromPeople(txtFolderName->text().toStdString());
    if (folderText.empty()) {
        Refuse(txtFolderName, "HTMLを作成するフォルダが指定されていません。");
        return;
    }
    // A missing folder is made only after the user agrees. It is looked up again afterwards, so a
    // reported success without a folder counts as a failure too.
    if (!IsDirExist(folderText)) {
        txtFolderName->setFocus();
        if (platform::MsgBox("HTMLを作成するフォルダが存在しません。作成しますか？",
                             platform::vbOKCancel | platform::vbQuestion, "") != platform::vbOK)
            return;
        if (MakeDirPath(folderText) != 0 || !IsDirExist(folderText)) {
            Refuse(txtFolderName, "\"" + platform::PathForPeople(folderText) + "\"の作成に失敗しました。");
            return;
        }
    }
    const int32_t style = Style();
    int32_t cols = 1;
    if (style == 1) {
        // The boxes are parsed again instead of using m_cols and m_rows, because those keep the
        // last good value while the text is invalid.
        const auto v = Count999(txtLowNums->text());
        if (!v) {
            Refuse(txtLowNums, "列数の値が不正です。");
            return;
        }
        cols = *v;
    }
    const auto rows = Count999(txtLineNums->text());
    if (!rows) {
        Refuse(txtLineNums, "行数の値が不正です。");
        return;
    }
    if (!NamesUsable()) return;

    static constexpr std::array<int32_t, 4> kinds{2, 0, 3, 1};
    const int ci = cboSrcFile->currentIndex();
    // A copy of the chosen set, so the list handed to the generator is independent of m_sets.
    const std::vector<int32_t> files = m_sets.Of(ci >= 0 && ci < 4 ? kinds[static_cast<size_t>(ci)] : 2);
    if (files.empty()) return;
    const auto n = static_cast<int32_t>(files.size());

    HtmlJobRec job;
    const std::string ext = optSfx[1]->isChecked() ? ".html" : ".htm";
    job.Comment = "Kavrel 自動作成ページ " + platform::Now().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")).toStdString();
    // OutFolder ends in a backslash, so file names can be appended directly. Reading the last
    // character is valid because an empty path was refused above.
    job.OutFolder = folderText.back() == '\\' ? folderText : folderText + "\\";
    job.TopFileName = txtFileName->text().toStdString() + ext;
    job.ContentsFileName = "contents" + ext;
    job.MenuFileName = "menu" + ext;
    job.ViewFileName = "view" + ext;
    job.BackColor = m_colors[0];
    job.TextColor = m_colors[1];
    job.LinkColor = m_colors[2];
    job.VLinkColor = m_colors[3];
    job.ALinkColor = m_colors[4];
    // Drawing needs a real colour, so white replaces a negative one here, while job.BackColor
    // keeps the negative value.
    m_work.picTmp2.SetBackColor(m_colors[0] < 0 ? 0xFFFFFF : m_colors[0]);
    job.StyleNo = style;
    job.MemoFlg = chkMemo->isChecked() && style == 2;
    job.FileNameFlg = chkFileName->isChecked();
    job.CopyFlg = optPicFile[0]->isChecked();
    job.SubHeadName = txtSubName->text().toStdString();
    job.PicHead = txtSrcName->text().toStdString();
    job.ThumbHead = txtSumName->text().toStdString();
    job.Rows = *rows;
    job.Cols = cols;
    const int64_t per = static_cast<int64_t>(job.Rows) * job.Cols;
    // Rounds up as in ShowHtmlNames. Both factors are at least 1, so the division is valid, and
    // with at least one file there is at least one page.
    job.Pages = static_cast<int32_t>((n + per - 1) / per);
    // The widths come from the last numbers, since numbering starts at 0: 11 pages end at 10, and
    // 10 pages end at 9.
    job.PageKeta = DecimalDigits(job.Pages - 1);
    job.FileKeta = DecimalDigits(n - 1);
    job.ThumbType = optThumbType[1]->isChecked() ? 1 : 0;
    job.JpegQuality = m_quality;
    job.PngColor = optPngQualty[1]->isChecked() ? 1 : 0;
    job.FrameStyle = GetOptionIndex(Buttons(optFrameStyle), 0);
    job.FileCount = n;

    // Set before the generator starts and cleared after it returns; cancelling and closing look at
    // it to decide between a stop request and really closing.
    m_running = true;
    // Cleared for each run, as a request left from a cancelled run would otherwise still be set.
    m_work.CancelRequest = false;
    setCursor(Qt::WaitCursor);
    cmdCancel->setCursor(Qt::BusyCursor);
    // Also disables the run button, which follows the panel, while the cancel button stays outside
    // it.
    picPanel->setEnabled(false);
    const int32_t r = WriteHtmlPages(job, files, n, m_work);
    unsetCursor();
    cmdCancel->unsetCursor();
    picPanel->setEnabled(true);
    m_running = false;
    if (m_closeAfterRun) {
        // A close request during the run is a cancel, even when it came too late for the
        // generator to stop before its last page: the dialog ends without a result, the browser
        // stays shut and nothing is stored.
        QDialog::reject();
        return;
    }
    // A run that did not end with 0 leaves the dialog open with its input, and the settings are
    // not touched.
    if (r != 0) return;

    if (chkExecExplorer->isChecked()) OpenFile(job.OutFolder + job.TopFileName, 1);
    HtmlSettingsRec& s = Settings.Html;
    s.StyleNo = style;
    // In the other layouts cols is just 1, and storing that would overwrite the user's column
    // count for the table.
    if (style == 1) s.LowNums = cols;
    s.LineNums = job.Rows;
    s.bgColor = m_colors[0];
    s.textColor = m_colors[1];
    s.linkColor = m_colors[2];
    s.vlinkColor = m_colors[3];
    s.alinkColor = m_colors[4];
    s.FileNameFlg = job.FileNameFlg;
    s.MemoFlg = job.MemoFlg;
    s.FolderName = folderText;
    // Stored without the extension, which SfxType keeps separately; job.TopFileName already has it
    // appended.
    s.TopFileName = txtFileName->text().toStdString();
    s.SfxType = optSfx[1]->isChecked() ? 1 : 0;
    s.SubHeadName = job.SubHeadName;
    s.CopyFlg = job.CopyFlg;
    s.PicHead = job.PicHead;
    s.ThumbHead = job.ThumbHead;
    s.ThumbType = job.ThumbType;
    s.JpegQualty = m_quality;
    s.PngQualty = job.PngColor;
    s.FrameStyle = job.FrameStyle;
    s.ExecExplorerFlg = chkExecExplorer->isChecked();
    // Set before accept, because View returns m_result and not the dialog's own code.
    m_result = 0;
    accept();
}

void fomHtmlMake::cmdCancel_Click()
{
    // During a run this only asks the generator to stop. The dialog stays open, and cmdExit_Click
    // carries on once WriteHtmlPages returns.
    if (m_running)
        m_work.CancelRequest = true;
    else
        QDialog::reject();
}

// Qt calls reject for the Esc key and when a visible dialog is closed, so Esc during a run also
// becomes a stop request and does not end the dialog under the running generator.
void fomHtmlMake::reject() { cmdCancel_Click(); }

void fomHtmlMake::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // Only a stop request; the dialog closes once the run has stopped.
        m_work.CancelRequest = true;
        // Unlike the cancel button, closing also asks for the dialog to go away, so this flag
        // makes cmdExit_Click reject after the generator has returned.
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

int32_t ShowHtmlMakeDialog(QWidget* owner, const std::vector<int32_t>& pFFIDs, int32_t pnFFID,
                           const std::vector<int32_t>& pSFIDs, int32_t pnSFID)
{
    // The dialog lives for this one call and is destroyed on return. What outlasts it is the
    // returned result and the settings a successful run has stored.
    auto dialog = std::make_unique<fomHtmlMake>(owner);
    return dialog->View(pFFIDs, pnFFID, pSFIDs, pnSFID);
}
