/*
 * Converts a batch of pictures to BMP, JPEG, PNG or TIFF from a modal dialog. Form_Load puts the
 * stored settings into the controls; cmdExit_Click gathers them into a ConvOptions, hands the
 * chosen file set to ConvertFiles and stores the settings afterwards. ConvertFiles calls
 * ConvertFile for each file, which loads the picture, has WritePicture write it under a free name
 * and then moves it into place. The run shares the GUI thread, so m_busy bars a second start and
 * m_cancel is polled between files. Sources are trashed or deleted only after the whole loop,
 * using m_written to spare files the run itself produced.
 */
#include "fomPicConv.h"

#include "BatchForms.h"
#include "CatalogueAutoSave.h"
#include "Bmp.h"
#include "Bmp256.h"
#include "Dib.h"
#include "DiskAccess.h"
#include "DriveTable.h"
#include "FormCommon.h"
#include "HostFile.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "TiffSubset.h"
#include "modCommandJournal.h"
#include "modFileCom.h"
#include "modFileCtrl.h"
#include "modFileListCtrl.h"
#include "modMoveDelSub.h"
#include "modPicLoad.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modTrash.h"
#include "Png.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cerrno>
#include <memory>
#include <optional>

namespace {

using batchform::Buttons;
using batchform::Label;
using batchform::Option;
namespace host = platform::host;

const char* const kTitle = "画像の一括変換";

// Device and inode name a file independently of how its path is spelled, so two paths to one file
// compare equal. A path that cannot be converted or read gives nullopt, which callers treat as
// matching nothing.
std::optional<std::pair<uint64_t, uint64_t>> Identity(const std::string& winPath)
{
    const std::string h = platform::HostPath(winPath);
    host::EntryStat st;
    if (h.empty() || host::StatPath(h, st, false) != 0) return std::nullopt;
    return std::make_pair(st.device, st.inode);
}

// False also when the path is missing or unreadable, so a true result means a folder was really
// found there.
bool IsFolderAt(const std::string& winPath)
{
    const std::string h = platform::HostPath(winPath);
    host::EntryStat st;
    return !h.empty() && host::StatPath(h, st, false) == 0 && st.IsFolder();
}

// A colour choice: a group of two options on a page.
void DepthRow(QWidget* page, std::array<QRadioButton*, 2>& options, const char* name)
{
    // The group ids 0 (full colour) and 1 (256 colours) are the numbers that later travel as
    // ConvOptions::value and are stored in the settings, so the order of the two options must not
    // change.
    auto* group = new QButtonGroup(page);
    options[0] = Option("フルカラー", QStringLiteral("%1_0").arg(QLatin1String(name)), group, 0, page);
    options[1] = Option("256色", QStringLiteral("%1_1").arg(QLatin1String(name)), group, 1, page);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Label("画像の色数(&D)：", options[0], page));
    row->addWidget(options[0]);
    row->addWidget(options[1]);
    row->addStretch(1);
}

} // namespace

// Builds the controls only; their values come later from Form_Load. In every option group the
// button id equals the array index, and those indexes are what the settings store and what
// ConvertFile and WritePicture switch on, so reordering a caption list changes the meaning of
// stored options.
fomPicConv::fomPicConv(QWidget* parent) : BatchFileDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomPicConv"));
    setWindowTitle(QString::fromUtf8(kTitle));

    // Every control but the command buttons lies on the body, which scrolls on a small screen.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("picBody"));
    QHBoxLayout* srcRow = SourceRow(body);

    frmPicConv = new QGroupBox(QString::fromUtf8("一括変換の設定"), this);
    frmPicConv->setObjectName(QStringLiteral("frmPicConv"));
    auto* typeGroup = new QButtonGroup(this);
    const char* const types[] = {"BMP", "JPEG", "PNG", "TIFF"};
    for (int i = 0; i < 4; ++i)
        optPicType[static_cast<size_t>(i)] = Option(types[i], QStringLiteral("optPicType%1").arg(i), typeGroup, i, frmPicConv);
    for (int i = 0; i < 4; ++i) {
        frmQualty[static_cast<size_t>(i)] = new QWidget(frmPicConv);
        frmQualty[static_cast<size_t>(i)]->setObjectName(QStringLiteral("frmQualty%1").arg(i));
    }
    // Pages 0, 2 and 3 hold a colour depth choice, while page 1 (JPEG) gets quality and
    // progressive controls instead. The page index must equal the format index, because
    // optPicType_Click shows the page by that number.
    DepthRow(frmQualty[0], optBmpDepth, "optBmpDepth");
    DepthRow(frmQualty[2], optPngDepth, "optPngDepth");
    DepthRow(frmQualty[3], optTiffDepth, "optTiffDepth");
    {
        QWidget* page = frmQualty[1];
        auto* group = new QButtonGroup(page);
        const char* const presets[] = {"低画質", "標準", "高画質"};
        for (int i = 0; i < 3; ++i)
            optQualty[static_cast<size_t>(i)] = Option(presets[i], QStringLiteral("optQualty%1").arg(i), group, i, page);
        // Only the presets that match the quality are shown selected; another value selects none.
        group->setExclusive(false);
        hscQualty = new QSlider(Qt::Horizontal, page);
        hscQualty->setObjectName(QStringLiteral("hscQualty"));
        hscQualty->setRange(0, 100);
        hscQualty->setPageStep(10);
        lblQualty = new QLabel(page);
        lblQualty->setObjectName(QStringLiteral("lblQualty"));
        lblQualty->setMinimumWidth(48);
        chkProFlg = new QCheckBox(QString::fromUtf8("プログレッシブ(&G)"), page);
        chkProFlg->setObjectName(QStringLiteral("chkProFlg"));
        auto* g = new QGridLayout(page);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(Label("画像の品質(&Q)：", optQualty[0], page), 0, 0);
        auto* presetsRow = new QHBoxLayout;
        for (QRadioButton* b : optQualty) presetsRow->addWidget(b);
        presetsRow->addStretch(1);
        g->addLayout(presetsRow, 0, 1);
        auto* sliderRow = new QHBoxLayout;
        sliderRow->addWidget(hscQualty, 1);
        sliderRow->addWidget(lblQualty);
        g->addLayout(sliderRow, 1, 1);
        g->addWidget(chkProFlg, 2, 1);
        connect(group, &QButtonGroup::idClicked, this, [this](int i) { SetJpegQualty(batchform::kJpegQualityPresets[static_cast<size_t>(i)]); });
        // The comparison with m_quality ends the loop between slider and value: SetJpegQualty
        // stores the number before it refreshes the controls, so a slider moved by that refresh
        // reports a value already held and is ignored.
        connect(hscQualty, &QSlider::valueChanged, this, [this](int v) {
            if (v != m_quality) SetJpegQualty(v);
        });
    }

    auto* sameGroup = new QButtonGroup(this);
    const char* const same[] = {"変換しない", "連番処理する", "ごみ箱へ移動する", "上書きする"};
    for (int i = 0; i < 4; ++i)
        optSameMode[static_cast<size_t>(i)] = Option(same[i], QStringLiteral("optSameMode%1").arg(i), sameGroup, i, frmPicConv);
    {
        auto* v = new QVBoxLayout(frmPicConv);
        auto* typeRow = new QHBoxLayout;
        typeRow->addWidget(Label("変換形式(&P)：", optPicType[0], frmPicConv));
        for (QRadioButton* b : optPicType) typeRow->addWidget(b);
        typeRow->addStretch(1);
        v->addLayout(typeRow);
        // The four option pages take one place: only the chosen format's page is shown.
        auto* pages = new QGridLayout;
        for (QWidget* page : frmQualty) pages->addWidget(page, 0, 0);
        v->addLayout(pages);
        v->addWidget(Label("ファイルが既に存在する場合(&R)：", optSameMode[0], frmPicConv));
        auto* sameRow = new QHBoxLayout;
        for (QRadioButton* b : optSameMode) sameRow->addWidget(b);
        sameRow->addStretch(1);
        v->addLayout(sameRow);
    }

    auto* srcGroup = new QButtonGroup(this);
    const char* const sources[] = {"何もしない", "ごみ箱へ移動", "削除"};
    for (int i = 0; i < 3; ++i)
        optSrcMode[static_cast<size_t>(i)] = Option(sources[i], QStringLiteral("optSrcMode%1").arg(i), srcGroup, i, this);

    MakeCommandButtons(QString::fromUtf8("実行"));

    auto* all = new QVBoxLayout(body);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(8);
    all->addLayout(srcRow);
    // Adding the group box to the body's layout also makes it a child of the body, although it was
    // created with the dialog as its parent; the source options below move in the same way.
    all->addWidget(frmPicConv);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(Label("変換元のファイルの処理(&K)：", optSrcMode[0], this));
        for (QRadioButton* b : optSrcMode) row->addWidget(b);
        row->addStretch(1);
        all->addLayout(row);
    }
    body->setMinimumWidth(520);
    LayOutBatchDialog(body);

    connect(cboSrcFile, &QComboBox::currentIndexChanged, this, [this] { cboSrcFile_Click(); });
    connect(typeGroup, &QButtonGroup::idClicked, this, [this](int i) { optPicType_Click(i); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // The reduction to 256 colours is held in a replaceable function. It must return a new picture
    // handle, or 0 on failure, because WritePicture frees what it gets.
    m_reduce = [](DibHandle dib) { return KAVREL(PicIO_Bmp256)(dib); };
}

void fomPicConv::Form_Load()
{
    m_busy = false;
    m_cancel = false;
    {
        // Signals are held back while the list is rebuilt, since adding the first entry to an
        // empty combo box selects it. Leaving the index at -1 makes the later selection a real
        // change, so cboSrcFile_Click runs and fills in the file count even for entry 0.
        const QSignalBlocker block(cboSrcFile);
        cboSrcFile->clear();
        cboSrcFile->addItem(QString::fromUtf8("表示中の画像ファイル"));
        cboSrcFile->addItem(QString::fromUtf8("選択中の画像ファイル"));
        cboSrcFile->setCurrentIndex(-1);
    }
    cboSrcFile->setCurrentIndex(m_sets.selPics.empty() ? 0 : 1);

    const PicConvSettingsRec& s = Settings.PicConv;
    // Checks the stored option and returns the index really used. An index outside the array falls
    // back to 0: with four formats, a stored 7 or -1 selects BMP.
    auto select = [](auto& options, int32_t index) {
        const size_t i = index >= 0 && static_cast<size_t>(index) < options.size() ? static_cast<size_t>(index) : 0;
        options[i]->setChecked(true);
        return static_cast<int32_t>(i);
    };
    // Checking a button from code does not emit idClicked, so the handler is called directly to
    // show the matching page.
    optPicType_Click(select(optPicType, s.PicType));
    select(optBmpDepth, s.BmpDepth);
    select(optPngDepth, s.PngDepth);
    select(optSrcMode, s.KillMode);
    select(optSameMode, s.SameMode);
    // A stored quality outside 0 to 100 becomes 80; 0 and 100 themselves are kept.
    SetJpegQualty(s.JpgQualty >= 0 && s.JpgQualty <= 100 ? s.JpgQualty : 80);
    chkProFlg->setChecked(s.ProFlg);
    select(optTiffDepth, s.TiffDepth);
    setWindowTitle(QString::fromUtf8(kTitle));
}

// Entry 1 maps to set 3, the selected pictures; any other index, including -1 for no entry, maps
// to set 2, the shown ones.
int32_t fomPicConv::SelectedSet() const { return cboSrcFile->currentIndex() == 1 ? 3 : 2; }

void fomPicConv::cboSrcFile_Click()
{
    lblSrcFileNum->setText(batchform::FileCountText(static_cast<int32_t>(m_sets.Of(SelectedSet()).size())));
}

void fomPicConv::optPicType_Click(int32_t index)
{
    for (size_t j = 0; j < frmQualty.size(); ++j) frmQualty[j]->setVisible(static_cast<int32_t>(j) == index);
}

// m_quality is the value a run uses; the presets, slider and label only display it. It has to be
// assigned before the display is refreshed, because the slider's handler compares against it.
void fomPicConv::SetJpegQualty(int32_t q)
{
    m_quality = q;
    batchform::ShowJpegQuality(q, optQualty, hscQualty, lblQualty);
}

// The argument works opposite to the name: true makes the controls usable again, false locks them
// for a run. The cancel button is left out on purpose of the locking, so it can still be clicked,
// and gets its own cursor. The repaint shows the change at once, before the long work blocks the
// event loop.
void fomPicConv::SetConvBusy(bool on)
{
    cboSrcFile->setEnabled(on);
    frmPicConv->setEnabled(on);
    cmdExit->setEnabled(on);
    if (on) {
        unsetCursor();
        cmdCancel->unsetCursor();
    } else {
        setCursor(Qt::WaitCursor);
        cmdCancel->setCursor(Qt::BusyCursor);
    }
    repaint();
}

void fomPicConv::cmdExit_Click()
{
    // ConvertFiles processes events while it runs, so this handler could be entered again; the
    // flag turns such a call away.
    if (m_busy) return;
    const std::vector<int32_t> files = m_sets.Of(SelectedSet());
    if (files.empty()) {
        platform::MsgBox("ファイルが選択されていません。", platform::vbOKOnly | platform::vbExclamation, "");
        return;
    }
    m_busy = true;
    m_cancel = false;
    SetConvBusy(false);
    ConvOptions o;
    o.format = GetOptionIndex(Buttons(optPicType), 0);
    // One field carries a different meaning per format: the quality from 0 to 100 for JPEG, and
    // for the others the depth index, where 1 means 256 colours.
    switch (o.format) {
    case 0: o.value = GetOptionIndex(Buttons(optBmpDepth), 0); break;
    case 1: o.value = m_quality; break;
    case 2: o.value = GetOptionIndex(Buttons(optPngDepth), 0); break;
    default: o.value = GetOptionIndex(Buttons(optTiffDepth), 0); break;
    }
    o.policy = GetOptionIndex(Buttons(optSameMode), 0);
    o.srcMode = GetOptionIndex(Buttons(optSrcMode), 0);
    o.progressive = chkProFlg->isChecked();
    ConvertFiles(files, static_cast<int32_t>(files.size()), o);
    SetConvBusy(true);
    m_busy = false;
    m_cancel = false;

    // Settings are stored after a cancelled run too, since the count from ConvertFiles is not
    // consulted, and the dialog then closes. Only the chosen format's value is written, so the
    // depth or quality remembered for the other formats stays as it was.
    PicConvSettingsRec& s = Settings.PicConv;
    s.PicType = o.format;
    switch (o.format) {
    case 0: s.BmpDepth = o.value; break;
    case 1:
        s.JpgQualty = o.value;
        s.ProFlg = o.progressive;
        break;
    case 2: s.PngDepth = o.value; break;
    default: s.TiffDepth = o.value; break;
    }
    s.SameMode = o.policy;
    s.KillMode = o.srcMode;
    m_result = 0;
    accept();
}

// During a run this only raises the flag; the file in progress is finished and the loop stops at
// its next check. When idle it calls QDialog::reject directly, because the overridden reject leads
// back here and would recurse.
void fomPicConv::cmdCancel_Click()
{
    if (m_busy)
        m_cancel = true;
    else
        QDialog::reject();
}

void fomPicConv::reject() { cmdCancel_Click(); }

void fomPicConv::closeEvent(QCloseEvent* event)
{
    // A close request during a run stops it as the cancel button does; the dialog closes when
    // the run has ended.
    if (m_busy) {
        m_cancel = true;
        event->ignore();
        return;
    }
    // For a visible dialog the base class calls reject, which arrives in cmdCancel_Click with
    // m_busy false and closes the dialog.
    QDialog::closeEvent(event);
}

// Returns the number of pictures converted, also when cancelled. Sources are collected in removal
// and touched only after the loop, so a cancel during the conversions leaves them all in place
// while the pictures already written remain.
int32_t fomPicConv::ConvertFiles(const std::vector<int32_t>& files, int32_t n, const ConvOptions& options)
{
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(files.size()));
    // The pictures written and the sources removed are in the catalogue as soon as the run ends.
    const CatalogueCommand command;
    // Both lists describe a single run; identities left from an earlier one would make ConvertFile
    // refuse targets and keep sources wrongly.
    m_written.clear();
    m_failed.clear();
    const QString title = QString::fromUtf8(kTitle);
    int32_t converted = 0;
    std::vector<std::string> removal;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t FID = files[static_cast<size_t>(i)];
        // The name is appended after the arg calls, so a file name containing something like %1 is
        // not taken for a placeholder.
        setWindowTitle(title + QString::fromUtf8("  変換中(%1／%2) - ").arg(i + 1).arg(n) +
                       QString::fromStdString(platform::NameForPeople(FL_GetName(FID))));
        // Lets a click on cancel or the close box be handled here, which is how m_cancel can
        // change in the middle of the loop.
        QCoreApplication::processEvents();
        if (m_cancel) {
            setWindowTitle(title);
            ReportNotConverted(options.srcMode);
            return converted;
        }
        if (ConvertFile(FID, options) != 1) continue;
        ++converted;
        const std::string source = FL_GetPath(FID);
        // Looked up after the conversion on purpose. If photo.jpg is converted to JPEG with
        // overwriting and the target is the same path, that path now holds the new picture, and
        // removing it as a source would destroy the result.
        const std::optional<std::pair<uint64_t, uint64_t>> now = Identity(source);
        // A source whose path now holds a file of this run was replaced by its conversion.
        if (now && m_written.count(*now)) continue;
        removal.push_back(source);
    }
    setWindowTitle(title + QString::fromUtf8("  後処理中"));
    // Last chance to cancel: beyond this point the sources are journaled and removed without
    // another check.
    QCoreApplication::processEvents();
    if (m_cancel) {
        setWindowTitle(title);
        ReportNotConverted(options.srcMode);
        return converted;
    }
    // The sources about to go are journaled first; those really gone leave the catalogue.
    // Unjournaled the sources stay (the journal said why).
    if (options.srcMode != 0 && !removal.empty() && JournalFileRemovals(removal) != 0) {
        setWindowTitle(title);
        return converted;
    }
    if (options.srcMode == 1 && !removal.empty()) {
        TrashPaths(this, removal, static_cast<int32_t>(removal.size()));
    } else if (options.srcMode == 2) {
        for (const std::string& path : removal) {
            const std::string h = platform::HostPath(path);
            // Only a file goes; a path that became a folder meanwhile stays.
            host::EntryStat st;
            if (!h.empty() && host::StatPath(h, st, false) == 0 && !st.IsFolder()) host::RemoveFile(h);
        }
    }
    if (options.srcMode != 0 && !removal.empty()) DropGoneFileRecords(removal);
    setWindowTitle(title);
    ReportNotConverted(options.srcMode);
    return converted;
}

std::string fomPicConv::NotConvertedReason(int error)
{
    // A writer that failed without the disk's word says only that the write failed.
    return error == 0 ? std::string("ファイルの書き込みに失敗しました。") : DiskErrorText(error);
}

// Names at most ten files and counts the rest: with 12 failures it lists 10 and adds a line for
// the other 2. The sentence about kept sources appears only when the sources were to be trashed or
// deleted.
std::string fomPicConv::NotConvertedMessage(const std::vector<NotConverted>& failed, int32_t srcMode)
{
    // A full disk refuses every file after the first: the first names are enough to tell.
    constexpr size_t kShown = 10;
    std::string text = "次の " + std::to_string(failed.size()) + " 個のファイルは変換できませんでした。";
    if (srcMode != 0) text += "\r\nこれらの変換元のファイルはそのまま残してあります。";
    text += "\r\n";
    for (size_t i = 0; i < failed.size() && i < kShown; ++i) text += "\r\n" + failed[i].name + " : " + failed[i].reason;
    if (failed.size() > kShown) text += "\r\nほか " + std::to_string(failed.size() - kShown) + " 個";
    return text;
}

void fomPicConv::ReportNotConverted(int32_t srcMode)
{
    if (m_failed.empty()) return;
    platform::MsgBox(NotConvertedMessage(m_failed, srcMode), platform::vbOKOnly | platform::vbExclamation, kTitle);
}

// Records the failure for the closing message and returns -1, so ConvertFile can report and leave
// in one statement. A plain -1 from ConvertFile means the file is passed over without being
// listed.
int32_t fomPicConv::Refused(int32_t FID, std::string reason)
{
    m_failed.push_back({platform::NameForPeople(FL_GetName(FID)), std::move(reason)});
    return -1;
}

// Returns 0 on success and -1 on failure, with error left at 0 when no disk reason is known. The
// caller keeps ownership of dib; only the reduced copy made here is freed here.
int32_t fomPicConv::WritePicture(DibHandle dib, const std::string& path, const ConvOptions& o, int& error)
{
    error = 0;
    const std::string h = platform::HostPath(path);
    if (h.empty()) return -1;
    // The library's savers tell the disk's reason through PicIO_SaveError.
    const auto library = [&](int32_t result) {
        if (result != 0) error = KAVREL(PicIO_SaveError)();
        return result == 0 ? 0 : -1;
    };
    // Runs the given saver on a 256-colour copy. A missing or failed reduction returns -1 without
    // setting error, which ConvertFile passes over silently.
    auto reduced = [&](auto save) {
        const DibHandle r = m_reduce ? m_reduce(dib) : 0;
        if (r == 0) return -1;
        const int32_t result = save(r);
        KAVREL(PicIO_DibFree)(r);
        return result;
    };
    switch (o.format) {
    case 0: {
        auto save = [&](DibHandle d) { return library(KAVREL(PicIO_BmpSave)(h.c_str(), d)); };
        return o.value == 1 ? reduced(save) : save(dib);
    }
    case 1: return library(KAVREL(PicIO_JpgSave)(h.c_str(), dib, o.value, o.progressive ? 1 : 0));
    case 2: {
        auto save = [&](DibHandle d) { return library(KAVREL(PicIO_PngSave)(h.c_str(), d)); };
        return o.value == 1 ? reduced(save) : save(dib);
    }
    default: return WriteTiff(dib, path, o.value == 1 ? 8 : 24, &error);
    }
}

// Returns 1 when the picture stands at its destination and -1 otherwise. The existing-file policy
// is 0 skip, 1 use a numbered name, 2 trash the old file, 3 overwrite it.
int32_t fomPicConv::ConvertFile(int32_t FID, const ConvOptions& o)
{
    try {
        if (FID < 0) return -1;
        PicInfoRec info;
        if (FL_GetPicInfo(info, FID) != 1 || !IsFIDExist(FID)) return -1;
        const std::string source = FL_GetPath(FID);
        if (source.empty()) return -1;
        std::string target = PathNoExt(source) + kExtensions[static_cast<size_t>(std::clamp(o.format, 0, 3))];
        if (IsPathExist(target)) {
            if (o.policy == 0) return -1;
            if (o.policy == 1) {
                target = GetFreePath(target);
                if (target.empty()) return -1;
            } else {
                // Replacing never takes a folder, nor a file this run has written already.
                if (IsFolderAt(target)) return -1;
                // Guards against two sources sharing one target. With a.bmp and a.png both
                // converted to JPEG under policy 3, the second finds the first one's result at the
                // target and is skipped, so its source is not queued for removal either.
                const auto id = Identity(target);
                if (id && m_written.count(*id)) return -1;
            }
        }
        // A read-only volume takes no new file (the drive table knows it before any write).
        if (kvdisk::VolumeReadOnly(target)) return Refused(FID, NotConvertedReason(EROFS));
        const DibHandle dib = LoadPicByType(source, info, 0x00FFFFFF);
        if (dib == 0) return -1;
        // Writing goes to a free name first, so an existing target stays untouched until the new
        // picture is complete. When the target is free, both names are expected to agree and no
        // rename follows.
        const std::string temp = GetFreePath(target);
        int error = 0;
        const int32_t written = temp.empty() ? -1 : WritePicture(dib, temp, o, error);
        // Freed before the result is examined, so none of the returns below has to release it.
        KAVREL(PicIO_DibFree)(dib);
        // A picture the writer could not make (a failed reduction) is passed over; what the
        // disk refused is reported.
        if (written != 0) return error != 0 ? Refused(FID, NotConvertedReason(error)) : -1;
        if (FileNameComp(temp, target) != 0 && IsPathExist(target)) {
            const std::string ht = platform::HostPath(temp), hg = platform::HostPath(target);
            if (ht.empty() || hg.empty()) return -1;
            if (o.policy == 2) {
                // "ごみ箱へ移動する": the old file goes to the trash; should the trash refuse it,
                // it stays, and the new picture keeps its numbered name.
                if (!TrashPath(this, target) || IsPathExist(target))
                    return Refused(FID, "既存のファイルをごみ箱へ移動できませんでした。");
                if (const int e = host::Rename(ht, hg, true)) return Refused(FID, NotConvertedReason(e));
            } else {
                // "上書きする": the new file takes the old one's place in one step.
                if (const int e = host::Rename(ht, hg, false)) return Refused(FID, NotConvertedReason(e));
            }
        }
        // Taken after any rename, when the target path leads to the new file. Later files check
        // this set before replacing a target, and ConvertFiles checks it before queuing a source.
        if (const auto id = Identity(target)) m_written.insert(*id);
        return 1;
    } catch (...) {
        // An exception costs only this file: it counts as not converted, its source stays and the
        // loop goes on with the next.
        return -1;
    }
}

int32_t ShowPicConvDialog(QWidget* owner, const std::vector<int32_t>& pFFIDs, int32_t pnFFID,
                          const std::vector<int32_t>& pSFIDs, int32_t pnSFID)
{
    auto dialog = std::make_unique<fomPicConv>(owner);
    return dialog->View(pFFIDs, pnFFID, pSFIDs, pnSFID);
}
