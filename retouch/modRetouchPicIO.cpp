#include "modRetouchPicIO.h"

#include "AviFrame.h"
#include "Bmp.h"
#include "Bmp256.h"
#include "DataBaseRec.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "MemoryFacts.h"
#include "Png.h"
#include "ReadMemory.h"
#include "ReadStop.h"
#include "SystemColors.h"
#include "SystemServices.h"
#include "TiffSubset.h"
#include "UserInput.h"
#include "clsSpiCtrl.h"
#include "modPicIO.h"
#include "modPicLoad.h"
#include "modRetouchSettings.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The busy pointer while a file is read or written, and only then: the dialogs and questions
// around the reading and writing wait for the user under the normal pointer.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// The scratch box draws GIF and ICO pictures on the button face, as the window's own boxes do.
constexpr int32_t kScratchBackColor = platform::SysColorValue(platform::kColorBtnFace);

void FreeDib(DibHandle dib)
{
    if (dib) KAVREL(PicIO_DibFree)(dib);
}

// The last n characters (code points) of a UTF-8 text, ASCII letters lower-cased.
std::string LastCharsLower(std::string_view text, size_t n)
{
    size_t start = text.size();
    for (size_t count = 0; start > 0 && count < n;) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++count;
    }
    return LCaseAscii(text.substr(start));
}

// Size of the file at a Windows path; -1 when it cannot be asked.
int64_t FileLength(const std::string& path)
{
    platform::host::EntryStat st;
    const std::string host = platform::HostPath(path);
    if (host.empty() || platform::host::StatPath(host, st) != 0 || !st.IsFile()) return -1;
    return static_cast<int64_t>(st.size);
}

using LibraryInfo = int32_t (*)(const char*, int32_t*, int32_t*, int32_t*);

// The BMP, JPEG and PNG probes: a file of 10 bytes or fewer fails before the library is asked.
int32_t LibraryPicInfo(const std::string& path, RetouchPicInfoRec& rec, int32_t type, LibraryInfo info)
{
    try {
        const int64_t length = FileLength(path);
        if (length <= 10) return -1;
        int32_t w = 0, h = 0, bits = 0;
        const int32_t r = info(platform::HostPath(path).c_str(), &w, &h, &bits);
        rec.PicTypeNo = type;
        rec.PicWidth = w;
        rec.PicHeight = h;
        rec.PicBits = bits;
        return r;
    } catch (...) {
        return -1;
    }
}

// "x.jpg の書きこみに失敗しました。"
int32_t WriteFailed(const std::string& path)
{
    platform::MsgBox(platform::NameForPeople(PathFileName(path)) + " の書きこみに失敗しました。", platform::vbCritical, kRetouchTitle);
    return -1;
}

// Writes a 256-colour copy of the picture with the saver; reduceFailed when there is no copy.
template <class Saver>
int32_t SaveReduced(DibHandle dib, Saver save, bool& reduceFailed)
{
    const DibHandle reduced = KAVREL(PicIO_Bmp256)(dib);
    reduceFailed = !reduced;
    if (!reduced) return -1;
    int32_t r = -1;
    try {
        r = save(reduced);
    } catch (...) {
        r = -1;
    }
    FreeDib(reduced);
    return r;
}

} // namespace

// ---------------------------------------------------------------- text and numbers

int32_t SignedCeilDiv(int32_t a, int32_t b)
{
    if (b == 0) return 0;
    return a >= 0 ? CeilDiv(a, b) : -CeilDiv(-a, b);
}

std::string DoubleAmpersand(std::string_view text) { return ReplaceAll(text, "&", "&&"); }

std::string AnsiShortenHead(std::string_view text, int32_t n)
{
    if (AnsiLen(text) <= n) return std::string(text);
    return "..." + AnsiRight(text, static_cast<int16_t>(n - 3));
}

// ---------------------------------------------------------------- analysis

bool ForeignBytesCheck(const uint8_t* b, size_t n, std::string_view ext4)
{
    n = std::min<size_t>(n, 136);
    // The bytes each extension's signature spans; every one of them is compared, so a
    // signature that reaches beyond the bytes read counts as a match.
    size_t span = 0;
    if (ext4 == ".lzh") span = 7;
    else if (ext4 == ".zip" || ext4 == ".cab") span = 4;
    else if (ext4 == ".dll" || ext4 == ".exe") span = 2;
    else if (ext4 == ".wav") span = 12;
    const auto is = [&](size_t p, std::initializer_list<uint8_t> sig) {
        return std::equal(sig.begin(), sig.end(), b + p);
    };
    for (size_t p = 0; p < n; p += 128) {
        if (span > 0 && p + span > n) return true;
        bool match = false;
        if (ext4 == ".lzh") match = b[p + 2] == 0x2D && b[p + 3] == 0x6C && b[p + 4] == 0x68 && b[p + 6] == 0x2D;
        else if (ext4 == ".zip") match = is(p, {0x50, 0x4B, 0x03, 0x04});
        else if (ext4 == ".cab") match = is(p, {0x4D, 0x53, 0x43, 0x46}) || is(p, {0x49, 0x53, 0x63, 0x28});
        else if (span == 2) match = is(p, {0x4D, 0x5A});
        else if (ext4 == ".wav") match = is(p, {0x52, 0x49, 0x46, 0x46}) && is(p + 8, {0x57, 0x41, 0x56, 0x45});
        if (match) return true;
        if (b[p] != 0) return false;
    }
    return false;
}

bool ForeignFileCheck(const std::string& path, std::string_view ext4)
{
    try {
        platform::host::ReadFile f;
        if (f.Open(platform::HostPath(path)) != 0) return true;
        if (f.Size() < 16) return false;
        std::array<uint8_t, 136> head{};
        const int64_t got = f.ReadAt(0, head.data(), static_cast<int64_t>(head.size()));
        if (got < 0) return true;
        return ForeignBytesCheck(head.data(), static_cast<size_t>(got), ext4);
    } catch (...) {
        return true;
    }
}

int32_t BmpPicInfo(const std::string& path, RetouchPicInfoRec& rec)
{
    return LibraryPicInfo(path, rec, 1, KAVREL(PicIO_BmpInfo));
}

int32_t JpgPicInfo(const std::string& path, RetouchPicInfoRec& rec)
{
    const int32_t r = LibraryPicInfo(path, rec, 2, KAVREL(PicIO_JpgInfo));
    if (r == 0) {
        try {
            rec.StoreBytes = std::max<int64_t>(0, KAVREL(PicIO_JpgCoefficientBytes)(platform::HostPath(path).c_str()));
        } catch (...) {
            return -1;
        }
    }
    return r;
}

int32_t PngPicInfo(const std::string& path, RetouchPicInfoRec& rec)
{
    return LibraryPicInfo(path, rec, 6, KAVREL(PicIO_PngInfo));
}

int32_t AviPicInfo(const std::string& path, RetouchPicInfoRec& rec)
{
    rec.PicTypeNo = 10;
    int32_t w = 0, h = 0, frames = 0;
    if (AviFileInfo(path, w, h, frames) < 0) return -1;
    // The first frame is what opens: its own size where its header tells it, and the store of
    // coefficients its decode keeps, weighed as kavrel weighs the read (WholeReadBytes).
    int32_t fw = 0, fh = 0;
    int64_t store = 0;
    if (AviFrameSize(path, 0, fw, fh, store) == 0) {
        w = fw;
        h = fh;
        rec.StoreBytes = store;
    }
    rec.PicWidth = w;
    rec.PicHeight = h;
    rec.PicBits = 24;
    return 0;
}

int32_t GifHeaderInfo(const std::string& path, RetouchPicInfoRec& rec) { return CheckGifFile(path, rec); }

int32_t IcoHeaderInfo(const std::string& path, RetouchPicInfoRec& rec) { return CheckIcoFile(path, rec); }

int32_t SpiPicAnalysis(const std::string& path, RetouchPicInfoRec& rec)
{
    const clsSpiCtrl* spi = SpiCtrl();
    if (!spi) return -1;
    const std::string name = spi->PicInfoDllNam(path, rec.PicWidth, rec.PicHeight, rec.PicBits);
    if (name.empty()) return -1;
    rec.PicTypeNo = kRetouchSpiType;
    rec.SpiName = name;
    return 0;
}

int32_t PicFileAnalysis(const std::string& path, RetouchPicInfoRec& rec)
{
    if (path.empty() || !IsFileExist(path)) return -1;
    const std::string e5 = LastCharsLower(path, 5);
    const std::string e4 = LastCharsLower(e5, 4);
    int32_t r = -1;
    bool known = true;
    if (e4 == ".gif" || e5 == ".giff") r = GifHeaderInfo(path, rec);
    else if (e4 == ".bmp") r = BmpPicInfo(path, rec);
    else if (e4 == ".ico") r = IcoHeaderInfo(path, rec);
    else if (e4 == ".jpe" || e4 == ".jpg" || e5 == ".jpeg") r = JpgPicInfo(path, rec);
    else if (e4 == ".tif" || e5 == ".tiff") r = TiffPicInfo(path, rec);
    else if (e4 == ".png") r = PngPicInfo(path, rec);
    else if (e4 == ".avi") r = AviPicInfo(path, rec);
    else known = false;

    bool foreign = false;
    if (!known) {
        foreign = ForeignFileCheck(path, e4);
        if (!foreign) {
            for (auto probe : {JpgPicInfo, GifHeaderInfo, BmpPicInfo, IcoHeaderInfo}) {
                r = probe(path, rec);
                if (r == 0) break;
            }
            if (r != 0) rec.PicTypeNo = 0;
        }
    }
    if (!foreign && r != 0) r = SpiPicAnalysis(path, rec);

    rec.AvgLevel = rec.AvgRed = rec.AvgGreen = rec.AvgBlue = -1;
    rec.SID = -1;
    if (r != 0) {
        rec.PicWidth = rec.PicHeight = rec.PicBits = 0;
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------- reading

namespace {

// Bytes of a packed picture's pixels, saturated where a header's sides would overflow them.
int64_t DibPixelBytes(int64_t width, int64_t height, int64_t bits)
{
    if (width < 1 || height < 1 || bits < 1) return 0;
    const int64_t stride = (width * bits + 31) / 32 * 4;
    if (stride > std::numeric_limits<int64_t>::max() / height) return std::numeric_limits<int64_t>::max();
    return stride * height;
}

// Whole megabytes with a comma every three digits, rounded up: "4,281".
std::string Megabytes(int64_t bytes)
{
    std::string digits = std::to_string(bytes / 1048576 + (bytes % 1048576 != 0 ? 1 : 0));
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// The readers that need no window: the scratch box of GIF and ICO pictures and the plug-ins
// (which may keep state of their own between calls) stay on the window thread.
bool DecodedOffWindowThread(int32_t type) { return type == 1 || type == 2 || type == 5 || type == 6 || type == 10; }

// While the window thread waits for a read, the user's input is held back (dropped): no command
// starts under the read, and clicks made meanwhile do not all run once it is over. A shortcut
// goes to its action, which no window owns, and is dropped too. A close request is no input:
// the window decides on it. The input the wait lets through goes on to its receiver.
class InputHold : public QObject {
public:
    explicit InputHold(const std::function<bool(QObject*, QEvent*)>& passes) : passes_(passes)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        // Input comes to a window first, which hands it to the widget it is for (the one under
        // the pointer, with the focus, the open menu): it is held, or let through, there.
        if (!IsUserInput(e->type()) || receiver->isWindowType()) return false;
        return !(passes_ && passes_(receiver, e));
    }

private:
    const std::function<bool(QObject*, QEvent*)>& passes_;
};

// ReadPicByType, off the window thread for a picture of more than wait.pixels pixels, where a
// stop asked meanwhile ends it (a wait for memory too).
DibHandle ReadWaiting(const std::string& path, RetouchPicInfoRec& rec, const PictureReadWait& wait, bool& refused)
{
    const int64_t pixels = int64_t{rec.PicWidth} * rec.PicHeight;
    if (!DecodedOffWindowThread(rec.PicTypeNo) || pixels <= wait.pixels) return ReadPicByType(path, rec, nullptr, &refused);
    DibHandle dib = 0;
    WaitFor(wait, [&] {
        if (wait.decoding) wait.decoding();
        dib = ReadPicByType(path, rec, wait.stop.Flag(), &refused);
    });
    return dib;
}

} // namespace

void WaitFor(const PictureReadWait& wait, const std::function<void()>& work)
{
    if (!QCoreApplication::instance()) return work();
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker;
    try {
        worker = std::thread([&] {
            work();
            done.store(true);
            // Handled by the loop, or dropped with it when the work ended before the loop ran.
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
    } catch (...) {
        // No thread to be had: the work runs here, the window still until it ends.
        return work();
    }
    {
        const InputHold hold(wait.passes);
        if (wait.shown) wait.shown(true);
        // The wait message's showing may have handled the loop's end already.
        if (!done.load()) loop.exec();
        if (wait.shown) wait.shown(false);
    }
    worker.join();
}

int64_t PictureOpenBytes(const RetouchPicInfoRec& rec)
{
    const int64_t edited = DibPixelBytes(rec.PicWidth, rec.PicHeight, 24);
    if (edited == 0) return 0;
    const int64_t decoded = rec.PicBits == 24 ? 0 : DibPixelBytes(rec.PicWidth, rec.PicHeight, rec.PicBits);
    const int64_t store = std::max<int64_t>(0, rec.StoreBytes);
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (edited > (kMax - decoded) / 2 || edited + decoded > kMax - store) return kMax;
    // While a JPEG decodes, its store is held beside the picture; it is freed before the copy.
    return std::max(2 * edited + decoded, edited + decoded + store);
}

DibHandle ReadPicByType(const std::string& path, RetouchPicInfoRec& rec, const int32_t* stop, bool* refused)
{
    DibHandle d = 0;
    if (refused) *refused = false;
    try {
        const std::string host = platform::HostPath(path);
        const HugeReadTurn turn(IsHugeRead(PictureReadBytes(rec.PicWidth, rec.PicHeight, rec.StoreBytes)));
        kavrel::FlagStop stopped(stop);
        // Beside the process's other reads, once the turn is ours (the read before it held its
        // memory until then).
        const ReadReservation memory(PictureOpenBytes(rec), [&stopped] { return stopped.Asked(); });
        if (!memory.Held()) {
            if (refused) *refused = memory.Refused();
            return 0;
        }
        int32_t tiffBits = 0;
        switch (rec.PicTypeNo) {
        case 1: d = KAVREL(PicIO_BmpReadStoppable)(host.c_str(), stop); break;
        case 2: d = KAVREL(PicIO_JpgReadStoppable)(host.c_str(), stop); break;
        case 3:
        case 4: d = LoadSystemPicture(path, rec.PicTypeNo, kScratchBackColor); break;
        case 5: d = ReadTiffToDib(path, tiffBits, &stopped); break;
        case 6: d = KAVREL(PicIO_PngReadStoppable)(host.c_str(), stop); break;
        case 10: d = ReadAviFrame(path, 0); break;
        case kRetouchSpiType:
            if (SpiCtrl()) d = SpiCtrl()->PicDrawDib(path, rec.SpiName);
            break;
        default: break;
        }
        // A picture that came whole while the stop was asked is not converted for nothing.
        if (stopped.Asked()) {
            FreeDib(d);
            return 0;
        }
        return AsEditedPicture(std::exchange(d, 0));
    } catch (...) {
        FreeDib(d);
        return 0;
    }
}

DibHandle ReadPicFile(const std::string& path, const PictureReadWait& wait)
{
    // Whatever was asked before this read is no request to stop it.
    wait.stop.Clear();
    if (path.empty()) return 0;
    RetouchPicInfoRec rec;
    bool known = false, refused = false;
    int64_t need = 0;
    DibHandle d = 0;
    {
        BusyPointer busy;
        known = PicFileAnalysis(path, rec) == 0;
        if (known) {
            // A picture the machine cannot hold is never begun: its decoding would drive the
            // machine into swapping for minutes, or get the program killed with the user's
            // other pictures unsaved. The rule is the image library's own (platform::MemoryHolds:
            // a figure that cannot be read refuses nothing); beside other reads of the process
            // the read waits for their memory (ReadPicByType).
            need = PictureOpenBytes(rec);
            refused = !platform::MemoryHolds(need);
            if (!refused) d = ReadWaiting(path, rec, wait, refused);
        }
    }
    const std::string name = platform::NameForPeople(PathFileName(path));
    if (!known) {
        platform::MsgBox(name + " の読み込みに失敗しました。", platform::vbCritical, kRetouchTitle);
        return 0;
    }
    if (refused) {
        const int64_t available = std::max<int64_t>(0, platform::AvailableMemory());
        platform::MsgBox(name + " を開くにはメモリが足りません。\n必要なメモリ 約 " + Megabytes(need) + " MB、空きメモリ 約 " +
                             Megabytes(available) + " MB",
                         platform::vbCritical, kRetouchTitle);
        return 0;
    }
    if (d) AddHistory(path);
    return d;
}

// ---------------------------------------------------------------- writing

int32_t WritePicFile(DibHandle dib, const std::string& path)
{
    try {
        if (IsFileExist(path)) {
            const auto answer = platform::MsgBox(platform::NameForPeople(PathFileName(path)) + " は存在します。上書きしますか？",
                                                 platform::vbOKCancel | platform::vbDefaultButton2, kRetouchTitle);
            if (answer != platform::vbOK) return -1;
            // The new file replaces the old one only when it is whole (the savers write a
            // temporary beside it first).
            if (!CanRenamePath(path)) return WriteFailed(path);
        } else if (!CanMakeFile(path)) {
            return WriteFailed(path);
        }

        const std::string host = platform::HostPath(path);
        const std::string ext = LastCharsLower(path, 4);
        const RetouchSettingsRec& s = RetouchSettings;
        int32_t r = -1;
        bool reduceFailed = false;
        std::optional<BusyPointer> busy(std::in_place);
        if (ext == ".bmp") {
            const auto save = [&](DibHandle d) { return KAVREL(PicIO_BmpSave)(host.c_str(), d); };
            r = s.BmpQualty == 1 ? SaveReduced(dib, save, reduceFailed) : save(dib);
        } else if (ext == ".jpg") {
            r = KAVREL(PicIO_JpgSave)(host.c_str(), dib, s.JpegQualty, s.ProFlg ? 1 : 0);
        } else if (ext == ".png") {
            const auto save = [&](DibHandle d) { return KAVREL(PicIO_PngSave)(host.c_str(), d); };
            r = s.PngQualty == 1 ? SaveReduced(dib, save, reduceFailed) : save(dib);
        } else if (ext == ".tif") {
            r = s.TiffQualty == 1 ? SaveTiff256(dib, path) : SaveTiff24(dib, path);
        }
        busy.reset();
        if (reduceFailed) {
            platform::MsgBox("256色減色に失敗しました。", platform::vbCritical, kRetouchTitle);
            return -1;
        }
        if (r != 0) return WriteFailed(path);
        AddHistory(path);
        return 0;
    } catch (...) {
        return WriteFailed(path);
    }
}
