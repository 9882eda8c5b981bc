/*
 * Builds and runs the modeless window that shows one catalogued file by its number: names, place,
 * sizes, dates from the disk and the database, picture facts and the read-only mark. Edit keeps
 * the number in FID, has Form_Load call Fill, then shows the window and returns without waiting
 * for an answer. Fill takes the catalogue record first and then, if the file can be found, the
 * disk's own facts. The picture is drawn whole into the hidden picSum, from which ShowWorkPicture
 * cuts the part seen in picIcon. A click on an attribute box enables cmdExit, and that enabled
 * state is what tells cmdOK_Click there is something to write.
 */
#include "fomPropaty.h"

#include "BackslashText.h"
#include "DriveTable.h"
#include "FormCommon.h"
#include "HostFile.h"
#include "Dib.h"
#include "KavrelApi.h"
#include "LibraryBinding.h"
#include "MainWindowSeams.h"
#include "PictureBox.h"
#include "SystemColors.h"
#include "SystemServices.h"
#include "modClipBoard.h"
#include "modDataBase.h"
#include "modDirList.h"
#include "modDriveCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modHiddenMaskBlt.h"
#include "modIconRead.h"
#include "modPicIO.h"
#include "modPicString.h"
#include "modPicTypeCtrl.h"
#include "modShellEx.h"
#include "modStdLib.h"
#include "modTreePicture.h"
#include "modVolumeCtrl.h"

#include "fomCalendarSelect.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include <cstdio>
#include <stdexcept>

namespace {

// Teal (red 0, green 128, blue 128): the key colour of the form's small pictures.
constexpr int32_t kKeyColor = 0x808000;
// The same teal as kKeyColor in Qt's order, where red stands above blue; kKeyColor has blue in its
// high byte. Change both together, or the ground that MarkPicture fills is no longer left out by
// OverWindow.
constexpr QRgb kTeal = 0xFF008080;

// The picture has a square from 8 to 72 both ways. The marks start below it at 77 and end at 93,
// clear of the rule drawn at 100.
constexpr int32_t kPicLeft = 8;
constexpr int32_t kPicTop = 8;
constexpr int32_t kPicSize = 64;
constexpr int32_t kMarkTop = 77;
constexpr int32_t kKeyMarkLeft = 40;
constexpr int32_t kMemoMarkLeft = 56;

// Captions are 90 wide from 12, so they end at 102, just before the values at 104. In the date
// rows the value column is split: the disk's date has 258 - 104 - 4 = 150 pixels and the
// database's date starts at 258.
constexpr int32_t kCaptionLeft = 12;
constexpr int32_t kValueLeft = 104;
constexpr int32_t kValueWidth = 300;
constexpr int32_t kDbLeft = 258;
constexpr int32_t kFormWidth = 420;
constexpr int32_t kFormHeight = 440;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A label; a name's label draws a backslash as one, whatever the form's face makes of U+005C.
QLabel* Text(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h = 16, bool isName = false)
{
    auto* l = isName ? new kvtext::NameLabel(QString::fromUtf8(caption), parent) : new QLabel(QString::fromUtf8(caption), parent);
    if (name) l->setObjectName(QString::fromUtf8(name));
    // Names and titles come from outside the program and may hold angle brackets. Fill itself
    // writes a volume's title as "<title>", which a label left to detect the format could take for
    // markup.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(x, y, w, h);
    return l;
}

QFrame* Line(QWidget* parent, int y)
{
    auto* f = new QFrame(parent);
    f->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    f->setGeometry(8, y, kFormWidth - 16, 2);
    return f;
}

// The 16 x 16 mark pictures on the key colour: 0 memo (a note sheet), 1 keywords (a tag).
QImage MarkPicture(int32_t index)
{
    // The painter keeps its default of no antialiasing, so no edge pixel is a blend with teal. A
    // blended pixel would not match the key colour and would stay as a fringe.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(kTeal);
    QPainter p(&img);
    if (index == 0) {
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(QColor(0xFF, 0xFF, 0xC0));
        p.drawRect(2, 1, 11, 13);
        p.setPen(QColor(0x40, 0x60, 0xC0));
        // Four ruled lines, at y = 4, 6, 8 and 10.
        for (int y = 4; y <= 11; y += 2) p.drawLine(4, y, 11, y);
    } else {
        p.setPen(QColor(0x80, 0x60, 0x00));
        p.setBrush(QColor(0xF8, 0xD0, 0x20));
        QPolygon tag;
        tag << QPoint(8, 1) << QPoint(12, 5) << QPoint(12, 14) << QPoint(4, 14) << QPoint(4, 5);
        p.drawPolygon(tag);
        p.setPen(Qt::white);
        p.drawPoint(8, 6);
    }
    return img;
}

// A small picture drawn over the window's own colour, the key colour left out.
QPixmap OverWindow(const QWidget* w, const QImage& picture)
{
    // The result is opaque: it holds the window colour that the palette had at the time of the
    // call.
    QImage dest(picture.size(), QImage::Format_RGB32);
    dest.fill(w->palette().color(QPalette::Window));
    ColorKeyBlt(dest, 0, 0, picture.width(), picture.height(), picture, 0, 0, kKeyColor, 100);
    return QPixmap::fromImage(dest);
}

// Shift is 1, Ctrl 2 and Alt 4, added together, so Shift with Ctrl gives 3. Other modifiers, such
// as the keypad's, are dropped and do not disturb an exact comparison.
int32_t ShiftBits(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Left is 1, right 2, middle 4; another button gives 0.
int32_t ButtonBits(Qt::MouseButton b)
{
    return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : b == Qt::MiddleButton ? 4 : 0;
}

// A file time for the disk's columns: empty when unset.
std::string DiskDateText(double date, int32_t mask) { return date <= kNoFileTime ? std::string() : PropatyDateText(date, mask); }

// Read-only on Linux: no write bit at all when set; the owner's write bit when cleared. Every
// other mode bit stays. 0, or the error of the host.
int SetReadOnly(const std::string& winPath, bool readOnly)
{
    // Works on the host's path, not the Windows-style one, and leaves anything but a regular file
    // alone.
    const std::string host = platform::HostPath(winPath);
    if (host.empty()) return ENOENT;
    namespace h = platform::host;
    h::EntryStat st;
    if (int e = h::StatPath(host, st); e != 0) return e;
    if (!st.IsFile()) return EINVAL;
    // 0664 becomes 0444 when set, and 0444 becomes 0644 when cleared: the group's write bit does
    // not come back, since the mode no longer tells that it was there.
    const uint32_t mode = readOnly ? (st.mode & ~uint32_t{0222}) : (st.mode | 0200);
    // Nothing to change counts as success, and the folder is not even opened.
    if (mode == st.mode) return 0;
    // The mode is set by name within the opened folder, so the path is split at its last slash.
    // For "/a.txt" the slash is at 0 and the part before it is empty, hence the special case that
    // opens "/".
    const size_t cut = host.find_last_of('/');
    h::Dir dir;
    if (int e = dir.Open(cut == 0 ? std::string("/") : host.substr(0, cut)); e != 0) return e;
    return dir.SetMode(host.substr(cut + 1).c_str(), mode);
}

} // namespace

// Gives the date alone for mask 1, the date and time for any other mask. The seconds of the day
// are split by division: 3725 becomes 01:02:05. An unset date is not caught here; DiskDateText
// does that before it calls.
std::string PropatyDateText(double date, int32_t mask)
{
    QDate day;
    int32_t secs = 0;
    kvdate::OleDateParts(date, day, secs);
    char buf[64];
    if (mask == 1)
        std::snprintf(buf, sizeof buf, "%d年%d月%d日", day.year(), day.month(), day.day());
    else
        std::snprintf(buf, sizeof buf, "%d年%d月%d日 %02d:%02d:%02d", day.year(), day.month(), day.day(), secs / 3600,
                      (secs / 60) % 60, secs % 60);
    return buf;
}

std::string PropatyNumberText(int64_t n) { return GroupedInt(n); }

// Lays out every control at fixed places and wires the buttons; no file is read until Edit is
// called.
fomPropaty::fomPropaty(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("fomPropaty"));
    setWindowTitle(QStringLiteral("ﾌﾟﾛﾊﾟﾃｨ"));
    // Closing destroys the object, so the window must be created with new, and an owner must not
    // use its pointer after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setFont(kvform::GothicFont(9));
    setFixedSize(kFormWidth, kFormHeight);

    // picSum stays hidden and keeps the picture at its full size, as the source for both
    // ShowWorkPicture and CopyPicture. picIcon, at the same corner, is what the user sees.
    picSum = new PictureBox(this);
    picSum->setObjectName(QStringLiteral("picSum"));
    picSum->hide();
    picSum->Move(kPicLeft, kPicTop, 32, 32);
    picIcon = new PictureBox(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->Move(kPicLeft, kPicTop, kPicSize, kPicSize);
    // Mouse presses on the picture reach the form through eventFilter.
    picIcon->installEventFilter(this);

    // Both marks stay hidden until Fill finds keywords or a memo for the file.
    picKeyMark = Text(this, "picKeyMark", "", kKeyMarkLeft, kMarkTop, 16, 16);
    picKeyMark->setPixmap(OverWindow(this, MarkPicture(1)));
    picKeyMark->hide();
    picMemoMark = Text(this, "picMemoMark", "", kMemoMarkLeft, kMarkTop, 16, 16);
    picMemoMark->setPixmap(OverWindow(this, MarkPicture(0)));
    picMemoMark->hide();

    lblFileName = Text(this, "lblFileName", "", 88, 14, kFormWidth - 96, 18, true);
    lblPicInfo = Text(this, "lblPicInfo", "", 88, 40, kFormWidth - 96);
    lblPicInfo2 = Text(this, "lblPicInfo2", "", 88, 60, kFormWidth - 96);
    Line(this, 100);

    // y runs down the form row by row, so a row put in here moves all that follows; the buttons
    // alone are placed from the bottom edge.
    int y = 110;
    Text(this, nullptr, "短いﾌｧｲﾙ名：", kCaptionLeft, y, 90);
    lblShortName = Text(this, "lblShortName", "", kValueLeft, y, kValueWidth, 16, true);
    y += 20;
    Text(this, nullptr, "種類：", kCaptionLeft, y, 90);
    lblFileInfo = Text(this, "lblFileInfo", "", kValueLeft, y, kValueWidth);
    y += 20;
    Text(this, nullptr, "場所：", kCaptionLeft, y, 90);
    picDriveIcon = new PictureBox(this);
    picDriveIcon->setObjectName(QStringLiteral("picDriveIcon"));
    picDriveIcon->Move(kValueLeft, y, 16, 16);
    picDriveIcon->SetBackColor(platform::SysColorValue(platform::kColorBtnFace));
    lblVolume = Text(this, "lblVolume", "", kValueLeft + 20, y, kValueWidth - 20);
    y += 20;
    lblFolder = Text(this, "lblFolder", "", kValueLeft, y, kValueWidth, 16, true);
    y += 24;
    Text(this, nullptr, "ﾌｧｲﾙｻｲｽﾞ：", kCaptionLeft, y, 90);
    lblFileSize = Text(this, "lblFileSize", "", kValueLeft, y, kValueWidth);
    y += 20;
    Text(this, nullptr, "管理ｻｲｽﾞ：", kCaptionLeft, y, 90);
    lblDbSize = Text(this, "lblDbSize", "", kValueLeft, y, kValueWidth);
    y += 24;
    Line(this, y);
    y += 8;
    Text(this, nullptr, "ファイルシステム", kValueLeft, y, kDbLeft - kValueLeft);
    Text(this, nullptr, "データベース", kDbLeft, y, kFormWidth - kDbLeft - 8);
    y += 20;
    const char* dateCaptions[3] = {"作成日時：", "更新日時：", "アクセス日："};
    // These hold the addresses of the label members, so that the loop can store each new label in
    // its member. The captions and both name lists must keep the same order: created, updated,
    // accessed.
    QLabel** disk[3] = {&lblCDate, &lblUDate, &lblADate};
    QLabel** db[3] = {&lblDbCDate, &lblDbUDate, &lblDbADate};
    const char* diskNames[3] = {"lblCDate", "lblUDate", "lblADate"};
    const char* dbNames[3] = {"lblDbCDate", "lblDbUDate", "lblDbADate"};
    for (int i = 0; i < 3; ++i) {
        Text(this, nullptr, dateCaptions[i], kCaptionLeft, y, 90);
        *disk[i] = Text(this, diskNames[i], "", kValueLeft, y, kDbLeft - kValueLeft - 4);
        *db[i] = Text(this, dbNames[i], "", kDbLeft, y, kFormWidth - kDbLeft - 4);
        y += 20;
    }
    y += 4;
    Line(this, y);
    y += 10;
    Text(this, nullptr, "属性：", kCaptionLeft, y + 2, 90);
    chkReadOnly = new QCheckBox(QStringLiteral("読み取り専用(&R)"), this);
    chkHidden = new QCheckBox(QStringLiteral("隠しファイル(&D)"), this);
    chkArchive = new QCheckBox(QStringLiteral("アーカイブ(&C)"), this);
    chkSystem = new QCheckBox(QStringLiteral("システム"), this);
    const char* boxNames[4] = {"chkReadOnly", "chkHidden", "chkArchive", "chkSystem"};
    QCheckBox* boxes[4] = {chkReadOnly, chkHidden, chkArchive, chkSystem};
    for (int i = 0; i < 4; ++i) {
        boxes[i]->setObjectName(QString::fromUtf8(boxNames[i]));
        // Two columns of two rows: box 3 has column 1 and row 1, so it stands at x = 104 + 150 =
        // 254 and 22 below the first row.
        boxes[i]->setGeometry(kValueLeft + (i % 2) * 150, y + (i / 2) * 22, 146, 20);
        // The clicked signal comes from the user's action and not from setChecked, so Fill can set
        // the boxes without enabling cmdExit.
        connect(boxes[i], &QCheckBox::clicked, this, [this] { cmdExit->setEnabled(true); });
    }
    // Hiding would rename the file; archive and system do not exist here.
    for (QCheckBox* b : {chkHidden, chkArchive, chkSystem}) b->setEnabled(false);

    const int by = kFormHeight - 34;
    cmdProperties = new QPushButton(QStringLiteral("標準情報"), this);
    cmdProperties->setObjectName(QStringLiteral("cmdProperties"));
    cmdProperties->setGeometry(8, by, 80, 26);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // The three buttons stand 84 apart, at x = 164, 248 and 332; the last ends at 412, 8 short of
    // the form's edge.
    cmdOK->setGeometry(kFormWidth - 3 * 84 - 4, by, 80, 26);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(kFormWidth - 2 * 84 - 4, by, 80, 26);
    cmdExit = new QPushButton(QStringLiteral("適用"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setGeometry(kFormWidth - 84 - 4, by, 80, 26);
    // Without this a button would become the default one on taking the focus, and Enter would no
    // longer mean OK.
    for (QPushButton* b : {cmdProperties, cmdCancel, cmdExit}) b->setAutoDefault(false);
    connect(cmdProperties, &QPushButton::clicked, this, [this] { cmdProperties_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });

    // Closed, it hands the keys back to its owner's window (whose pane that had them gets them
    // again), as a window manager does for the windows it knows to belong together, unless
    // another shown window has them.
    if (QWidget* top = owner ? owner->window() : nullptr) {
        // The destroyed signal comes when this form's own part is already gone, so the lambda
        // captures the owner's window and nothing of the form. That window is also the
        // connection's context: if it is destroyed first, the connection goes with it.
        connect(this, &QObject::destroyed, top, [top] {
            const QWindow* keys = QGuiApplication::focusWindow();
            if (top->isVisible() && !top->isMinimized() && !(keys && keys->isVisible())) top->activateWindow();
        });
    }
}

fomPropaty::~fomPropaty() = default;

void fomPropaty::Edit(int32_t fid, int32_t& result)
{
    FID = fid;
    // The result is set before the user has answered anything and is not touched again, so it does
    // not tell the caller whether attributes were changed.
    result = -1;
    // Filled before it is shown, so the window does not appear with empty labels first.
    Form_Load();
    show();
    // The window has the keys until it closes, as every window a command opens: Esc and its
    // buttons answer them, and the list behind it no longer moves under the arrows.
    raise();
    activateWindow();
}

// An error is reported here and does not reach Edit, which still shows the window with whatever
// was filled in before the error.
void fomPropaty::Form_Load()
{
    try {
        Fill();
    } catch (const std::exception& e) {
        platform::MsgBox(std::string("プロパティ表示でエラーが発生しました。\r\n") + e.what(), platform::vbCritical, kAppTitle);
    } catch (...) {
        platform::MsgBox("プロパティ表示でエラーが発生しました。\r\n", platform::vbCritical, kAppTitle);
    }
    // Runs after success and failure alike: a freshly filled form has nothing to apply.
    cmdExit->setEnabled(false);
}

// Reads in order: the record, the disk's facts, the texts, the marks, the picture facts and last
// the picture. Without a record nothing more is filled in.
void fomPropaty::Fill()
{
    FileRec rec;
    if (FL_GetRec(rec, FID) != 0) return;
    const std::string folder = GetFolderPath(rec.DID);
    // The two are joined with no separator, so the folder's path has to bring its closing
    // backslash; CutBackSlash takes it off again for display.
    const std::string full = folder + rec.FileName;
    const int32_t VID = GetFolderVID(rec.DID);
    std::string volume = GetVolumeLabel(VID);
    // Label "DATA" with title "Backup" gives "DATA  <Backup>"; with no label it is "<Backup>"
    // without the leading spaces.
    if (const std::string title = GetVolumeTitle(VID); !title.empty())
        volume += (volume.empty() ? "" : "  ") + std::string("<") + title + ">";
    std::string iconFile, typeName;
    int32_t iconIndex = 0;
    GetFileTypeInfo(full, iconFile, iconIndex, typeName);

    // Disk facts are asked for only when the file can be found. Otherwise the update date comes
    // from the record, and the other disk fields say that they are unknown.
    if (IsFIDExist(FID)) {
        FileStatRec st;
        if (GetFileStat(full, st) == 0) {
            // A creation time the file system does not keep is no date at all.
            lblCDate->setText(Q(st.HasBirth ? DiskDateText(st.Created, 0) : std::string()));
            lblUDate->setText(Q(DiskDateText(st.Written, 0)));
            lblADate->setText(Q(DiskDateText(st.Accessed, 1)));
            chkReadOnly->setChecked(st.ReadOnly);
            chkHidden->setChecked(st.Hidden);
            chkArchive->setChecked(st.Archive);
            chkSystem->setChecked(st.System);
        }
        lblShortName->setText(Q(platform::NameForPeople(PathFileName(GetShortPath(full)))));
    } else {
        lblShortName->setText(QStringLiteral("(不明)"));
        lblCDate->setText(QStringLiteral("(不明)"));
        lblADate->setText(QStringLiteral("(不明)"));
        lblUDate->setText(Q(PropatyDateText(rec.FileDate, 0)));
        // With the boxes disabled no click can enable cmdExit again, so there is no way to apply
        // attributes to a file that was not found.
        for (QCheckBox* b : {chkReadOnly, chkHidden, chkArchive, chkSystem}) {
            b->setChecked(false);
            b->setEnabled(false);
        }
        cmdExit->setEnabled(false);
        cmdProperties->setEnabled(false);
    }

    setWindowTitle(Q(platform::NameForPeople(rec.FileName) + "のプロパティ"));
    lblFileName->setText(Q(platform::NameForPeople(rec.FileName)));
    // A file of a registered picture type is named as the program names that type everywhere
    // (the type list, the picture search, "ﾌｧｲﾙﾀｲﾌﾟ" below), not a second way by the desktop's
    // type database; the desktop's description names every other file.
    if (const std::string picType = GetPicTypeName(FindPicTypeOfFile(rec.FileName)); !picType.empty()) typeName = picType;
    lblFileInfo->setText(Q(typeName));
    // The path is measured in the form's own font, the one the label draws with, so that the
    // shortened text fits the label's width.
    const FontTextSurface surface(font());
    lblFolder->setText(Q(FitPathForPeople(&surface, static_cast<float>(lblFolder->width()), CutBackSlash(folder))));
    lblVolume->setText(Q(volume));
    lblFileSize->setText(Q(ByteSizeText(rec.FileSize)));
    lblDbSize->setText(Q(ByteSizeText(FL_GetDBSize(FID))));
    lblDbCDate->setText(Q(PropatyDateText(rec.RegDate, 0)));
    lblDbUDate->setText(Q(PropatyDateText(rec.UpdDate, 0)));
    lblDbADate->setText(Q(PropatyDateText(rec.UseDate, 0)));

    DrawDriveIcon(VID);

    FileInfoRec info;
    // Only a return of 1 means that info was filled in; otherwise both marks stay as they were.
    if (FL_GetInfo(info, FID) == 1) {
        picMemoMark->setVisible(!info.FileMemo.empty());
        picKeyMark->setVisible(info.KeyCount > 0);
    }

    PicInfoRec pic;
    if (FL_GetPicInfo(pic, FID) == 1) {
        // The count is 2 to the power of the bit depth: 8 bits give 256, 24 bits give 16777216. A
        // depth below 0 or above 62 cannot be shifted within a signed 64-bit number and gives 0.
        const int64_t colours = pic.PicBits >= 0 && pic.PicBits < 63 ? int64_t{1} << pic.PicBits : 0;
        lblPicInfo->setText(Q("幅：" + PropatyNumberText(pic.PicWidth) + "  高さ：" + PropatyNumberText(pic.PicHeight) +
                              "  色数：" + PropatyNumberText(colours) + " 色"));
        lblPicInfo2->setText(Q("ﾌｧｲﾙﾀｲﾌﾟ：" + GetPicTypeName(pic.PicTypeNo)));
    } else {
        lblPicInfo->clear();
        lblPicInfo2->clear();
    }

    DibHandle dib = 0;
    // State 1 brings a stored picture, and state 0 falls back on the file's icon. Any other state
    // draws nothing and ends in the blank picture below.
    const int32_t state = FL_GetSumnail(FID, dib);
    bool drawn = false;
    if (state == 1) {
        // The two drawing calls report success in opposite ways: here it is a nonzero value, for
        // DrawFileIcon it is 0.
        drawn = DrawDibToPicBox(*picSum, dib) != 0;
        // The handle belongs to this method once it is filled in, and is freed whether or not the
        // drawing worked.
        KAVREL(PicIO_DibFree)(dib);
    } else if (state == 0) {
        drawn = DrawFileIcon(full, *picSum) == 0;
    }
    if (!drawn) {
        picSum->SetPicture(QImage());
        picSum->Move(picSum->Left(), picSum->Top(), 32, 32);
        picSum->Cls();
    }
    // Has to come last, as it copies what picSum holds at this moment.
    ShowWorkPicture();
}

// Shows the drive's picture and notes its kind in DeviceIcon: 0 CD-ROM, 1 removable, 2 network, 3
// fixed, 4 a volume's own icon, and -1 when the volume or its type is not known. The old picture
// is cleared first, so an early return leaves the box empty.
void fomPropaty::DrawDriveIcon(int32_t VID)
{
    DeviceIcon = -1;
    picDriveIcon->SetPicture(QImage());
    VolumeRec vol;
    if (GetVolume(vol, VID) != 0) return;
    QImage canvas(16, 16, QImage::Format_RGB32);
    canvas.fill(palette().color(QPalette::Window));
    // The folder tree's drive pictures: 2 CD-ROM, 4 removable, 6 network, 8 fixed disk.
    int32_t tree = -1;
    switch (vol.DriveType) {
    case kDriveRemovable: DeviceIcon = 1, tree = 4; break;
    case kDriveFixed: DeviceIcon = 3, tree = 8; break;
    case kDriveRemote: DeviceIcon = 2, tree = 6; break;
    case kDriveCdRom: {
        DibHandle image = 0, mask = 0;
        // A CD-ROM's own icon is tried first; if there is none, or it cannot be drawn, the tree's
        // CD-ROM picture is used.
        if (GetVolumeIcon(image, mask, VID) == 1) {
            const bool drawn = DrawMaskedDib(canvas, 0, 0, image, mask, 100) == 1;
            KAVREL(PicIO_DibFree)(image);
            KAVREL(PicIO_DibFree)(mask);
            if (drawn) {
                DeviceIcon = 4;
                // Leaves the switch with tree still -1, so no tree picture is drawn over the
                // volume's icon.
                break;
            }
        }
        DeviceIcon = 0, tree = 2;
        break;
    }
    default: return;
    }
    if (tree >= 0) ColorKeyBlt(canvas, 0, 0, 16, 16, TreeIcon(tree), 0, 0, kKeyColor, 100);
    picDriveIcon->SetPicture(canvas);
}

// Centres the picture in the 64-pixel square without scaling it: a smaller side gets a margin, a
// larger one is cut equally at both ends. For 200 x 40 the cut starts at x = 68 and is 64 wide,
// and picIcon is placed at x = 8, y = (64 - 40) / 2 + 8 = 20.
void fomPropaty::ShowWorkPicture()
{
    const QImage work = picSum->Image();
    const int32_t W = work.width(), H = work.height();
    const int32_t w = std::min(W, kPicSize), h = std::min(H, kPicSize);
    const int32_t ox = W > kPicSize ? (W - kPicSize) / 2 : 0;
    const int32_t oy = H > kPicSize ? (H - kPicSize) / 2 : 0;
    picIcon->Move((kPicSize - w) / 2 + kPicLeft, (kPicSize - h) / 2 + kPicTop, w, h);
    picIcon->SetPicture(work.copy(ox, oy, w, h));
}

// Writes only the read-only mark, the one box the constructor leaves enabled. The file is looked
// for again, since it may have gone while the window was open.
void fomPropaty::ApplyAttributes()
{
    if (!IsFIDExist(FID)) return;
    (void)SetReadOnly(FL_GetPath(FID), chkReadOnly->isChecked());
}

void fomPropaty::cmdExit_Click()
{
    ApplyAttributes();
    // Stays disabled until the next click on a box, so OK does not write the same state twice.
    cmdExit->setEnabled(false);
}

void fomPropaty::cmdOK_Click()
{
    // An enabled cmdExit means that a box was clicked since the last fill or apply.
    if (cmdExit->isEnabled()) ApplyAttributes();
    close();
}

// Drops clicks not yet applied; what cmdExit has already written stays.
void fomPropaty::cmdCancel_Click() { close(); }

void fomPropaty::cmdProperties_Click() { ShowFileProps(FL_GetPath(FID)); }

void fomPropaty::CopyPicture()
{
    // Takes the whole picture from picSum, not the part cut for picIcon.
    if (CopyPicBoxToClipboard(*picSum) != 0)
        platform::MsgBox("クリップボードへのコピーに失敗しました。\r\nクリップボードに画像を置けません。", platform::vbCritical,
                         kAppTitle);
}

void fomPropaty::keyPressEvent(QKeyEvent* event)
{
    // Ctrl must be the only one of the three modifiers: Ctrl with Shift gives 3 and goes on to the
    // dialog.
    if (event->key() == Qt::Key_C && ShiftBits(event->modifiers()) == 2) {
        CopyPicture();
        event->accept();
        return;
    }
    // Taken here, before QDialog sees it, so that Esc goes the same way as the cancel button.
    if (event->key() == Qt::Key_Escape) {
        cmdCancel_Click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool fomPropaty::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picIcon) {
        // Qt sends a double-click event in place of the second press, so both kinds must record
        // the button and modifiers for the test below to see the current ones.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto* m = static_cast<QMouseEvent*>(event);
            MouseButton = ButtonBits(m->button());
            MouseShift = ShiftBits(m->modifiers());
        }
        // The catalogue's identifiers of the file: a right double-click with Shift and Ctrl.
        if (event->type() == QEvent::MouseButtonDblClick && MouseButton == 2 && (MouseShift & 3) == 3) ShowFileIDs(FID);
    }
    // The event is passed on in every case, so picIcon still gets its own mouse events.
    return QDialog::eventFilter(watched, event);
}
