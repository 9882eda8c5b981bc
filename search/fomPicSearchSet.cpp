/*
 * Collects the criteria for finding pictures similar to one or more reference pictures, runs the
 * search and shows the hits. Search stores the references in m_refs and loads the controls from
 * Settings.Search before the dialog opens. cmdSearch_Click turns the controls into m_cond, writes
 * them back to the settings and calls RunPicSearch, which builds the result list from the hits and
 * the references. The radio buttons govern the channel and mirror controls: the first four load a
 * preset and lock them, the last one frees them. The dialog closes after a successful search and
 * stays open after an empty one, unless closing was asked for during the run.
 */
#include "fomPicSearchSet.h"
#include "DriveTable.h"

#include "Dib.h"
#include "FormCommon.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "SearchCommon.h"
#include "SystemServices.h"
#include "modFileListCtrl.h"
#include "modIconRead.h"
#include "modPicIO.h"
#include "modPicTypeCtrl.h"
#include "modSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The index of the last radio button, and also the number of presets: indexes below it have a row
// in kPresets, this one has none.
constexpr int kCustom = 4;
constexpr int kSample = 64;

// What choosing a kind of search sets: the tolerance of each channel (-1: the channel off, its
// scroll bar left as it is) and the two mirror boxes.
struct KindPreset {
    std::array<int32_t, 3> hsv;
    bool revH;
    bool revV;
};
// Indexed by the number of the radio button, so the rows must keep the order in which the
// constructor creates the buttons.
constexpr std::array<KindPreset, 4> kPresets{{
    {{100, 100, 100}, false, false}, // the same picture
    {{90, 90, 90}, false, false},    // nearly the same
    {{80, 80, 80}, true, false},     // similar
    {{-1, -1, 85}, true, false},     // similar, monochrome
}};

} // namespace

fomPicSearchSet::fomPicSearchSet(QWidget* parent, ISearchPanes* panes) : SearchDialog(parent), m_given(panes)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomPicSearchSet"));
    setWindowTitle(QString::fromUtf8("画像検索"));

    // The criteria are children of this panel while the two buttons belong to the dialog itself,
    // so SearchRunLook can be given the panel and cmdCancel separately.
    picPanel = new QWidget(this);
    picPanel->setObjectName(QStringLiteral("picPanel"));

    cboLocation = new QComboBox(picPanel);
    cboLocation->setObjectName(QStringLiteral("cboLocation"));
    cboLocation->setMinimumWidth(200);
    Label3 = new QLabel(QString::fromUtf8("探す場所(&L)："), picPanel);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setBuddy(cboLocation);
    chkSubDirFlg = new QCheckBox(QString::fromUtf8("サブフォルダも探す(&C)"), picPanel);
    chkSubDirFlg->setObjectName(QStringLiteral("chkSubDirFlg"));
    cboPicType = new QComboBox(picPanel);
    cboPicType->setObjectName(QStringLiteral("cboPicType"));
    cboPicType->setMinimumWidth(200);
    Label5 = new QLabel(QString::fromUtf8("ファイルの種類(&T)："), picPanel);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setBuddy(cboPicType);

    const char* kinds[5] = {"同じ画像を検索(&1)", "ほぼ同じ画像を検索(&2)", "似た画像を検索(&3)",
                            "似た画像を検索-白黒検索(&4)", "カスタム検索(&5)"};
    for (int i = 0; i < 5; ++i) {
        optType[i] = new QRadioButton(QString::fromUtf8(kinds[i]), picPanel);
        optType[i]->setObjectName(QStringLiteral("optType%1").arg(i));
        // Switching kinds makes two buttons emit toggled, the one going off and the one coming on.
        // Only the second may apply its preset.
        connect(optType[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) optType_Click(i);
        });
    }
    const char* channelNames[3] = {"色相(&H)", "彩度(&S)", "明度(&V)"};
    for (int i = 0; i < 3; ++i) {
        chkHSV[i] = new QCheckBox(QString::fromUtf8(channelNames[i]), picPanel);
        chkHSV[i]->setObjectName(QStringLiteral("chkHSV%1").arg(i));
        chkHSV[i]->setChecked(true);
        hscHSV[i] = new QScrollBar(Qt::Horizontal, picPanel);
        hscHSV[i]->setObjectName(QStringLiteral("hscHSV%1").arg(i));
        // setValue limits what it gets to this range: a stored tolerance of 30 would come out as
        // 50. The -1 for a channel that is off must therefore never be put into the bar; the tick
        // box carries that state.
        hscHSV[i]->setRange(50, 100);
        hscHSV[i]->setPageStep(10);
        hscHSV[i]->setSingleStep(1);
        hscHSV[i]->setValue(100);
        hscHSV[i]->setMinimumWidth(140);
        lblHSV[i] = new QLabel(QStringLiteral("100"), picPanel);
        lblHSV[i]->setObjectName(QStringLiteral("lblHSV%1").arg(i));
        // Room for four digits keeps the row from shifting when the value changes between 100 and
        // 99.
        lblHSV[i]->setMinimumWidth(lblHSV[i]->fontMetrics().horizontalAdvance(QStringLiteral("0000")));
        lblHSV[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // clicked comes from the user only, not from setChecked. Code that sets a box itself must
        // bring the bar and label into line, through chkHSV_Click or ApplyEnables.
        connect(chkHSV[i], &QCheckBox::clicked, this, [this, i] { chkHSV_Click(i); });
        connect(hscHSV[i], &QScrollBar::valueChanged, this, [this, i] { hscHSV_Change(i); });
    }
    lblRev = new QLabel(QString::fromUtf8("反転画像も調べる："), picPanel);
    lblRev->setObjectName(QStringLiteral("lblRev"));
    chkRevH = new QCheckBox(QString::fromUtf8("左右(&O)"), picPanel);
    chkRevH->setObjectName(QStringLiteral("chkRevH"));
    chkRevV = new QCheckBox(QString::fromUtf8("上下(&E)"), picPanel);
    chkRevV->setObjectName(QStringLiteral("chkRevV"));

    // The sample: the first reference's picture, at most 64 × 64 of its middle, centred in a
    // square; the full picture waits in the hidden box.
    auto* frame = new QFrame(picPanel);
    frame->setObjectName(QStringLiteral("fraIcon"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setFixedSize(kSample + 8, kSample + 8);
    m_iconFrame = frame;
    picIcon = new PictureBox(frame);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picSum = new PictureBox(picPanel);
    picSum->setObjectName(QStringLiteral("picSum"));
    picSum->SetAutoSize(true);
    picSum->hide();
    lblFileName = new QLabel(picPanel);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    // Plain text keeps a file name that looks like markup from being rendered as such.
    lblFileName->setTextFormat(Qt::PlainText);
    lblFileName->setWordWrap(true);
    lblFileName->setFixedWidth(170);
    lblFileName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    cmdSearch = kvform::DialogButton(QString::fromUtf8("検索"), QStringLiteral("cmdSearch"), this);
    cmdSearch->setDefault(true);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    connect(cboLocation, &QComboBox::currentIndexChanged, this, [this] { cboLocation_Click(); });
    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // Layout: where and what on top, the kinds beside the channels, the sample at the right.
    auto* where = new QGridLayout;
    where->setHorizontalSpacing(6);
    where->setVerticalSpacing(6);
    where->addWidget(Label3, 0, 0);
    where->addWidget(cboLocation, 0, 1);
    where->addWidget(chkSubDirFlg, 0, 2);
    where->addWidget(Label5, 1, 0);
    where->addWidget(cboPicType, 1, 1);
    where->setColumnStretch(3, 1);

    auto* kindBox = new QVBoxLayout;
    kindBox->setSpacing(4);
    for (QRadioButton* o : optType) kindBox->addWidget(o);
    kindBox->addStretch(1);

    auto* channelGrid = new QGridLayout;
    channelGrid->setHorizontalSpacing(6);
    channelGrid->setVerticalSpacing(6);
    for (int i = 0; i < 3; ++i) {
        channelGrid->addWidget(chkHSV[i], i, 0);
        channelGrid->addWidget(hscHSV[i], i, 1);
        channelGrid->addWidget(lblHSV[i], i, 2);
    }
    auto* rev = new QHBoxLayout;
    rev->setSpacing(8);
    rev->addWidget(lblRev);
    rev->addWidget(chkRevH);
    rev->addWidget(chkRevV);
    rev->addStretch(1);
    auto* channels = new QVBoxLayout;
    channels->setSpacing(8);
    channels->addLayout(channelGrid);
    channels->addLayout(rev);
    channels->addStretch(1);

    auto* criteria = new QHBoxLayout;
    criteria->setSpacing(18);
    criteria->addLayout(kindBox);
    criteria->addLayout(channels);

    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    left->addLayout(where);
    left->addLayout(criteria);

    auto* sample = new QVBoxLayout;
    sample->setSpacing(6);
    sample->addWidget(frame, 0, Qt::AlignHCenter);
    sample->addWidget(lblFileName, 0, Qt::AlignHCenter);
    sample->addStretch(1);

    auto* panel = new QHBoxLayout(picPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(16);
    panel->addLayout(left);
    panel->addLayout(sample);

    LayOutSearchDialog(picPanel, cmdSearch, cmdCancel, 0, true);
}

int32_t fomPicSearchSet::Search(const std::vector<int32_t>& FIDs, int32_t nFID)
{
    if (nFID <= 0) return -1;
    // The count is cut to what the vector holds: nFID 5 with 3 IDs gives 3. With the tests around
    // it, this ensures that m_refs is never empty, which the calls to front() further on rely on.
    const size_t n = std::min(static_cast<size_t>(nFID), FIDs.size());
    if (n == 0) return -1;
    m_refs.assign(FIDs.begin(), FIDs.begin() + static_cast<std::ptrdiff_t>(n));
    // Only a search with hits changes this, so cancelling, or closing after empty searches,
    // returns -1.
    m_result = -1;
    Form_Load();
    exec();
    return m_result;
}

void fomPicSearchSet::Form_Load()
{
    // The panes given to the constructor win; without them the shared ones are fetched at each
    // load. This must come before InitPicSearch, which asks m_panes for the pictures shown.
    m_panes = m_given ? m_given : &SearchPanes();
    m_running = false;
    m_closeAsked = false;
    InitPicSearch();
    cmdSearch->setFocus();
}

void fomPicSearchSet::InitPicSearch()
{
    const SearchSettingsRec& s = Settings.Search;
    chkSubDirFlg->setChecked(true);

    {
        const QSignalBlocker block(cboPicType);
        cboPicType->clear();
        // The item data, not the text, goes into the condition: -1 for this entry, the type's ID
        // for the others.
        cboPicType->addItem(QString::fromUtf8("（全て）"), -1);
        std::vector<int32_t> ids;
        const int32_t n = ListPicType(ids);
        for (int32_t i = 0; i < n && i < static_cast<int32_t>(ids.size()); ++i)
            cboPicType->addItem(Q(GetPicTypeName(ids[static_cast<size_t>(i)])), ids[static_cast<size_t>(i)]);
        cboPicType->setCurrentIndex(0);
    }

    std::vector<int32_t> shown;
    const int32_t nShown = m_panes->ViewList(shown);
    {
        const QSignalBlocker block(cboLocation);
        FillSearchLocations(cboLocation, nShown, false);
        cboLocation->setCurrentIndex(FindSearchLocation(cboLocation, s.AID));
    }
    // The signal was blocked while the list was filled, so the state of the subfolder box has to
    // be brought up to date by hand.
    cboLocation_Click();
    chkSubDirFlg->setChecked(s.SubFlg);

    // A stored kind outside 0 to 4 falls back to 0, so it cannot index past optType.
    const int kind = s.P_Type >= 0 && s.P_Type <= kCustom ? s.P_Type : 0;
    // Only the custom kind restores its channels and mirrors from the settings; for the others
    // optType_Click below sets them from the preset.
    if (kind == kCustom) {
        const std::array<int32_t, 3> stored{s.P_HSV0, s.P_HSV1, s.P_HSV2};
        for (int i = 0; i < 3; ++i) {
            if (stored[static_cast<size_t>(i)] < 0) {
                chkHSV[i]->setChecked(false);
            } else {
                chkHSV[i]->setChecked(true);
                hscHSV[i]->setValue(stored[static_cast<size_t>(i)]);
            }
            // Besides updating the bar and label, this enforces the rule of at least one channel.
            // On a new dialog, stored values of -1, -1, -1 clear the first two boxes; clearing the
            // third leaves none, so it is ticked again with a beep.
            chkHSV_Click(i);
        }
        // The mode is a pair of bits: 1 for left-right, 2 for top-bottom, so 3 ticks both boxes.
        chkRevH->setChecked((s.P_RevMode & 1) != 0);
        chkRevV->setChecked((s.P_RevMode & 2) != 0);
    }
    {
        // Checking a button that is already checked emits nothing, so the handler is called
        // directly below instead. Blocking the signal keeps it from running twice when the button
        // does change.
        const QSignalBlocker block(optType[kind]);
        optType[kind]->setChecked(true);
    }
    optType_Click(kind);
    ShowRefPicture();
}

void fomPicSearchSet::cboLocation_Click()
{
    // Subfolders have no bearing on the list of pictures shown. The box is only disabled; its tick
    // stays for when another location is chosen.
    chkSubDirFlg->setEnabled(SearchLocationOf(cboLocation) != kLocShown);
}

void fomPicSearchSet::chkHSV_Click(int Index)
{
    // The box just clicked is the one ticked again. setChecked does not emit clicked, so this does
    // not call itself.
    if (!chkHSV[0]->isChecked() && !chkHSV[1]->isChecked() && !chkHSV[2]->isChecked()) {
        // A search needs at least one channel.
        chkHSV[Index]->setChecked(true);
        platform::Beep();
    }
    const bool on = chkHSV[Index]->isChecked();
    hscHSV[Index]->setEnabled(on);
    lblHSV[Index]->setVisible(on);
    lblHSV[Index]->setEnabled(on);
}

void fomPicSearchSet::hscHSV_Change(int Index) { lblHSV[Index]->setText(QString::number(hscHSV[Index]->value())); }

void fomPicSearchSet::optType_Click(int Index)
{
    if (Index >= 0 && Index < kCustom) {
        // Kind 3 with {-1, -1, 85} unticks the first two channels, leaves their bars where they
        // were and sets the third to 85. Choosing the custom kind loads nothing, so the values of
        // the kind before it become the starting point.
        const KindPreset& p = kPresets[static_cast<size_t>(Index)];
        for (int i = 0; i < 3; ++i) {
            const int32_t v = p.hsv[static_cast<size_t>(i)];
            chkHSV[i]->setChecked(v >= 0);
            if (v >= 0) hscHSV[i]->setValue(v);
        }
        chkRevH->setChecked(p.revH);
        chkRevV->setChecked(p.revV);
    }
    // This has to follow the preset, because it reads the channel boxes just set.
    ApplyEnables(Index);
}

void fomPicSearchSet::ApplyEnables(int kind)
{
    const bool custom = kind == kCustom;
    for (int i = 0; i < 3; ++i) {
        // A channel's value is visible whenever the channel is on, even under a locked preset, but
        // it can be changed only in the custom kind.
        const bool on = chkHSV[i]->isChecked();
        chkHSV[i]->setEnabled(custom);
        hscHSV[i]->setEnabled(custom && on);
        lblHSV[i]->setEnabled(custom && on);
        lblHSV[i]->setVisible(on);
    }
    lblRev->setEnabled(custom);
    chkRevH->setEnabled(custom);
    chkRevV->setEnabled(custom);
}

void fomPicSearchSet::ShowRefPicture()
{
    const int32_t first = m_refs.front();
    std::string name = platform::NameForPeople(FL_GetName(first));
    // Three references give the first one's name followed by "ほか 2 枚".
    if (m_refs.size() > 1) name += " ほか " + std::to_string(m_refs.size() - 1) + " 枚";
    lblFileName->setText(Q(name));

    // What the box shows is what was drawn into it; an empty box has no size.
    auto clear = [this] {
        picSum->SetPicture(QImage());
        picSum->Move(0, 0, 0, 0);
    };
    DibHandle dib = 0;
    // A result of 1 with a handle draws the stored thumbnail, and 0 draws the file's icon.
    // Anything else, including 1 without a handle, empties the box.
    const int32_t got = FL_GetSumnail(first, dib);
    if (got == 1 && dib) {
        // The two drawing calls report failure in opposite ways: 0 here, anything but 0 from
        // DrawFileIcon.
        if (DrawDibToPicBox(*picSum, dib) == 0) clear();
        // The handle is released here whether or not the drawing succeeded.
        KAVREL(PicIO_DibFree)(dib);
    } else if (got == 0) {
        if (DrawFileIcon(FL_GetPath(first), *picSum) != 0) clear();
    } else {
        clear();
    }
    // The sample is cut from what picSum holds, so this comes after every branch above has filled
    // or emptied it.
    DrawRefThumb();
}

void fomPicSearchSet::DrawRefThumb()
{
    // An emptied box yields a null image with width and height 0, which the test below turns into
    // a hidden sample.
    const QImage src = picSum->width() > 0 && picSum->height() > 0 ? picSum->Image() : QImage();
    const int w = std::min(src.width(), kSample);
    const int h = std::min(src.height(), kSample);
    if (src.isNull() || w < 1 || h < 1) {
        picIcon->SetPicture(QImage());
        picIcon->hide();
        return;
    }
    // A picture of 200 × 50 gives w 64 and h 50. The cut starts at sx = (200 - 64) / 2 = 68 and sy
    // = 0, and the sample is placed at x = 4 and y = 4 + (64 - 50) / 2 = 11.
    const int sx = src.width() > kSample ? (src.width() - kSample) / 2 : 0;
    const int sy = src.height() > kSample ? (src.height() - kSample) / 2 : 0;
    // The frame's border is 1 pixel, then 3 of margin around the 64 × 64 square.
    picIcon->Move(4 + (kSample - w) / 2, 4 + (kSample - h) / 2, w, h);
    picIcon->SetPicture(src.copy(sx, sy, w, h));
    picIcon->show();
}

int fomPicSearchSet::CheckedType() const
{
    for (int i = 0; i < 5; ++i)
        if (optType[i]->isChecked()) return i;
    return 0;
}

void fomPicSearchSet::cmdSearch_Click()
{
    // A click that arrives while a search is running is dropped, so m_cond is not replaced under
    // it.
    if (m_running) return;
    m_running = true;
    // A close request left from an earlier run must not close the dialog after this one.
    m_closeAsked = false;

    PicSearchCond c;
    c.PicType = cboPicType->currentIndex() < 0 ? -1 : cboPicType->currentData().toInt();
    c.Location = SearchLocationOf(cboLocation);
    // The pictures shown are read at the moment of the search, not when the dialog was loaded, and
    // only when that location is chosen.
    if (c.Location == kLocShown) c.nViewFID = m_panes->ViewList(c.ViewFIDs);
    c.SubFlg = chkSubDirFlg->isChecked() ? -1 : 0;
    // An unticked channel is passed as -1, whatever its bar shows; a ticked one as 50 to 100.
    // InitPicSearch reads the same coding back from the settings.
    for (int i = 0; i < 3; ++i) c.HSV[static_cast<size_t>(i)] = chkHSV[i]->isChecked() ? hscHSV[i]->value() : -1;
    c.RevMode = (chkRevH->isChecked() ? 1 : 0) + (chkRevV->isChecked() ? 2 : 0);
    c.FIDs = m_refs;
    c.nFID = static_cast<int32_t>(m_refs.size());
    c.Dialog = this;
    m_cond = c;

    // Kept whatever the search finds.
    SearchSettingsRec& s = Settings.Search;
    s.AID = c.Location;
    s.SubFlg = chkSubDirFlg->isChecked();
    s.P_Type = CheckedType();
    s.P_HSV0 = c.HSV[0];
    s.P_HSV1 = c.HSV[1];
    s.P_HSV2 = c.HSV[2];
    s.P_RevMode = c.RevMode;

    int32_t h = 0;
    {
        // The inner scope destroys look before m_running is cleared and before the dialog can be
        // closed.
        SearchRunLook look(this, picPanel, cmdCancel);
        h = RunPicSearch();
    }
    m_running = false;
    // With no hits and no close request neither branch runs: the dialog stays open with its
    // criteria, ready for another try.
    if (h > 0) {
        m_result = 0;
        accept();
    } else if (m_closeAsked) {
        // The qualified name calls QDialog's own version directly, bypassing any override of
        // reject.
        QDialog::reject();
    }
}

int32_t fomPicSearchSet::RunPicSearch()
{
    std::vector<int32_t> hits;
    const int32_t h = SearchPictures(m_cond, hits);
    if (h <= 0) {
        // A window closed during the run goes without a message.
        if (!m_closeAsked) ShowSearchNothing();
        // Negative results are folded into 0 here, so the caller only has to tell hits from none.
        return 0;
    }
    // The references follow the hits in the list: 12 hits for 2 references make 14 entries, while
    // the count reported and returned stays 12.
    std::vector<int32_t> list(hits.begin(), hits.begin() + h);
    list.insert(list.end(), m_refs.begin(), m_refs.end());
    std::string title = "近似画像 ";
    if (m_refs.size() == 1) title += "\"" + platform::NameForPeople(FL_GetName(m_refs.front())) + "\"";
    else title += std::to_string(m_refs.size()) + "個の画像";
    MakeSearchResult(*m_panes, title, list, static_cast<int32_t>(list.size()));
    // Selection works on the new list, so it comes after MakeSearchResult. The first reference is
    // made current, then each reference is selected.
    if (Settings.AutoSearchMode != 0) {
        // The references stand out among their similar pictures.
        m_panes->CrntSelFID(m_refs.front());
        for (int32_t FID : m_refs) m_panes->Sel(FID);
    }
    ShowSearchFound(h);
    return h;
}

int32_t ShowPicSearchDialog(QWidget* owner, ISearchPanes& panes, const std::vector<int32_t>& FIDs, int32_t nFID)
{
    // The same test opens Search; making it here avoids building the whole dialog for an empty
    // request.
    if (nFID <= 0) return -1;
    fomPicSearchSet dialog(owner, &panes);
    return dialog.Search(FIDs, nFID);
}
