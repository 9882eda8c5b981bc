#include "modPicLoad.h"

#include "AviFrame.h"
#include "Bmp.h"
#include "BoxReduce.h"
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "MemoryFacts.h"
#include "PictureBox.h"
#include "PictureSeams.h"
#include "Png.h"
#include "ReadMemory.h"
#include "Strech.h"
#include "TiffSubset.h"
#include "clsSpiCtrl.h"
#include "modPicIO.h"
#include "modPicTypeCtrl.h"
#include "modStdLib.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int32_t kWhite = 0xFFFFFF;
// The system loader gets whole files up to this size; a bigger GIF or icon is no picture here.
constexpr int64_t kSystemLoaderLimit = 256 * 1048576LL;

void FreeDib(DibHandle dib)
{
    if (dib) KAVREL(PicIO_DibFree)(dib);
}

// The first min(length, 1 MiB) bytes of a file and its length; false when it cannot be read.
bool ReadHead(const std::string& path, std::vector<uint8_t>& bytes, int64_t& length)
{
    platform::host::ReadFile f;
    if (f.Open(platform::HostPath(path)) != 0) return false;
    length = f.Size();
    const int64_t n = std::min(length, kProbeReadLimit);
    bytes.resize(static_cast<size_t>(n));
    const int64_t got = n > 0 ? f.ReadAt(0, bytes.data(), n) : 0;
    if (got < 0) return false;
    bytes.resize(static_cast<size_t>(got));
    return true;
}

// Skips sub-blocks from p: false when one runs past the n bytes.
bool SkipSubBlocks(const uint8_t* b, int64_t n, int64_t& p)
{
    for (;;) {
        if (p >= n) return false;
        const uint8_t len = b[p];
        if (len == 0) break;
        p += int64_t{len} + 1;
    }
    p += 1;
    return true;
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The icon file cut down to its first 32-pixel-wide image (as its directory says), alone in a
// directory of one; empty when it has none or its bytes lie outside the file.
QByteArray IconImageAtStandardSize(const QByteArray& file)
{
    const auto* b = reinterpret_cast<const uint8_t*>(file.constData());
    const auto n = static_cast<int64_t>(file.size());
    if (n < 6 || U16(b) != 0 || U16(b + 2) != 1) return {};
    const int64_t c = U16(b + 4);
    if (n < 6 + 16 * c) return {};
    for (int64_t i = 0; i < c; ++i) {
        const uint8_t* e = b + 6 + 16 * i;
        if (e[0] != 32) continue;
        const int64_t size = U32(e + 8);
        const int64_t offset = U32(e + 12);
        if (size < 40 || offset + size > n) return {};
        QByteArray one(reinterpret_cast<const char*>(b), 6);
        one[4] = 1;
        one[5] = 0;
        one.append(reinterpret_cast<const char*>(e), 12);
        const char at[4] = {22, 0, 0, 0};
        one.append(at, 4);
        one.append(reinterpret_cast<const char*>(b + offset), static_cast<qsizetype>(size));
        return one;
    }
    return {};
}

} // namespace

void InitPicInfo(PicInfoRec& rec)
{
    rec.AvgLevel = rec.AvgRed = rec.AvgGreen = rec.AvgBlue = -1;
    rec.SID = -1;
    rec.PicWidth = rec.PicHeight = rec.PicBits = 0;
    rec.Reserved1 = rec.Reserved2 = rec.Reserved3 = 0;
}

int32_t CheckGifBytes(const uint8_t* b, int64_t n, int64_t fileLength, PicInfoRec& rec)
{
    rec.PicTypeNo = 3;
    if (fileLength < 15 || n < 13 || !b) return -1;
    if (b[0] != 'G' || b[1] != 'I' || b[2] != 'F') return -1;
    rec.PicWidth = U16(b + 6);
    rec.PicHeight = U16(b + 8);
    rec.PicBits = (b[10] & 7) + 1;
    int64_t p = 13;
    if (b[10] & 0x80) p += 3 * (int64_t{1} << ((b[10] & 7) + 1));
    if (p >= n) return -1;
    while (p < n) {
        switch (b[p]) {
        case 0x3B: return 0;
        case 0x21:
            p += 2;
            if (!SkipSubBlocks(b, n, p)) return -1;
            break;
        case 0x2C: {
            if (p + 9 >= n) return -1;
            const uint8_t packed = b[p + 9];
            if (packed & 0x80) p += 3 * (int64_t{1} << ((packed & 7) + 1));
            p += 11;
            if (!SkipSubBlocks(b, n, p)) return -1;
            break;
        }
        default: return -1;
        }
    }
    return 0;
}

int32_t CheckIcoBytes(const uint8_t* b, int64_t n, int64_t fileLength, PicInfoRec& rec)
{
    rec.PicTypeNo = 4;
    if (fileLength < 23 || n < 6 || !b) return -1;
    if (U16(b) != 0 || U16(b + 2) != 1) return -1;
    const int64_t c = U16(b + 4);
    if (c < 1 || n < 16 * c + 6) return -1;
    bool passed = false;
    for (int64_t i = 0; i < c; ++i) {
        const uint8_t* e = b + 6 + 16 * i;
        if (i != 0 && !(e[0] == 32 && rec.PicWidth != 32)) continue;
        rec.PicWidth = e[0];
        rec.PicHeight = e[1];
        const int64_t offset = U32(e + 12);
        if (offset + 40 <= n) {
            rec.PicBits = U16(b + offset + 14);
            passed = true;
        }
    }
    return passed ? 0 : -1;
}

int32_t CheckGifFile(const std::string& path, PicInfoRec& rec)
{
    rec.PicTypeNo = 3;
    std::vector<uint8_t> bytes;
    int64_t length = 0;
    if (!ReadHead(path, bytes, length)) return -1;
    return CheckGifBytes(bytes.data(), static_cast<int64_t>(bytes.size()), length, rec);
}

int32_t CheckIcoFile(const std::string& path, PicInfoRec& rec)
{
    rec.PicTypeNo = 4;
    std::vector<uint8_t> bytes;
    int64_t length = 0;
    if (!ReadHead(path, bytes, length)) return -1;
    return CheckIcoBytes(bytes.data(), static_cast<int64_t>(bytes.size()), length, rec);
}

int32_t FitSumnailSize(int32_t& w, int32_t& h, int32_t width, int32_t height, int32_t max)
{
    if (width < 1 || height < 1) {
        w = h = 0;
        return -1;
    }
    const double third = max / 3.0;
    if ((width <= max && height <= max) || width <= third || height <= third) {
        w = width;
        h = height;
        return 0;
    }
    if (width > height) {
        const double s = static_cast<double>(max) / width * height;
        if (s >= third) {
            w = max;
            h = Nearest(s);
        } else {
            h = Nearest(third);
            w = Nearest(third / height * width);
        }
    } else {
        const double s = static_cast<double>(max) / height * width;
        if (s >= third) {
            w = Nearest(s);
            h = max;
        } else {
            w = Nearest(third);
            h = Nearest(third / width * height);
        }
    }
    return 0;
}

DibHandle LoadSystemPicture(const std::string& path, int32_t picTypeNo, int32_t BackColor)
{
    QByteArray data;
    {
        std::vector<uint8_t> bytes;
        if (platform::host::ReadWholeFile(platform::HostPath(path), bytes, kSystemLoaderLimit) != 0) return 0;
        data = QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    QImage picture;
    if (picTypeNo == 4) {
        // An icon with several images is shown at the standard icon size when it has one,
        // the image the ICO probe reports; else its first image.
        picture = QImage::fromData(IconImageAtStandardSize(data), "ICO");
        if (picture.isNull()) picture = QImage::fromData(data, "ICO");
    } else {
        picture = QImage::fromData(data, "GIF");
    }

    PictureBox& box = MainWindow().picTmp();
    const int32_t savedBack = box.BackColor();
    DibHandle dib = 0;
    try {
        box.SetAutoSize(true);
        box.SetBackColor(BackColor);
        if (!picture.isNull()) {
            box.SetPicture(picture);
            box.SetPicture(box.Image()); // the picture over the background: transparency takes BackColor
            dib = PictureToDib(box.Picture());
        }
    } catch (...) {
        FreeDib(dib);
        dib = 0;
    }
    box.SetPicture(QImage());
    box.SetBackColor(savedBack);
    box.SetAutoSize(false);
    return dib;
}

namespace {

// The huge reads' turn: taken by at most one thread at a time, which may take it again inside.
struct HugeTurnState {
    std::mutex mutex;
    std::condition_variable given; // the turn was given back, or a waiter may have given up
    bool taken = false;
    std::thread::id holder;
};

HugeTurnState& HugeTurn()
{
    static HugeTurnState t;
    return t;
}

std::atomic<int32_t> hugeReadWaiters{0};

// The size a BMP's header declares, top-down files (a negative height) too: the library's
// PicIO_BmpInfo answers -1 for those, as its export always has, yet they are read whole or
// reduced like the others. Every other header PicIO_BmpInfo refuses is refused here too (a
// header size no BMP has, a file too short for its header, no bit count): the read would give
// nothing, and its sides would plan for nothing. -1 when the header cannot be read.
int32_t BmpHeaderSize(const std::string& host, int32_t& width, int32_t& height)
{
    platform::host::ReadFile f;
    uint8_t b[30] = {};
    if (f.Open(host) != 0) return -1;
    const int64_t fileSize = f.Size();
    if (fileSize < 26 || f.ReadAt(0, b, std::min<int64_t>(fileSize, sizeof b)) != std::min<int64_t>(fileSize, sizeof b))
        return -1;
    if (b[0] != 'B' || b[1] != 'M') return -1;
    const uint32_t headerSize = U32(b + 14);
    int64_t w = 0, h = 0, bits = 0;
    if (headerSize == 12) { // the old OS/2 header: 16-bit sides
        w = U16(b + 18);
        h = U16(b + 20);
        bits = U16(b + 24);
    } else {
        // 0 stands for the 40-byte header; short OS/2 headers carry at least the bit count.
        if ((headerSize != 0 && headerSize < 16) || headerSize > 1024 || fileSize < 54) return -1;
        w = static_cast<int32_t>(U32(b + 18));
        h = static_cast<int32_t>(U32(b + 22));
        h = h < 0 ? -h : h;
        bits = U16(b + 28);
    }
    if (w < 1 || h < 1 || h > INT32_MAX || bits == 0) return -1;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return 0;
}

// The size the header of a BMP (top-down ones too), JPEG or PNG declares: 0 with width and
// height; not 0 when the header cannot be read, and for other types.
int32_t DeclaredSize(const std::string& host, int32_t picTypeNo, int32_t& width, int32_t& height)
{
    int32_t bits = 0;
    switch (picTypeNo) {
    case 1: return BmpHeaderSize(host, width, height);
    case 2: return KAVREL(PicIO_JpgInfo)(host.c_str(), &width, &height, &bits);
    case 6: return KAVREL(PicIO_PngInfo)(host.c_str(), &width, &height, &bits);
    default: return -1;
    }
}

// WholeReadBytes with a JPEG's store of coefficients as the caller has it already (0 for other
// types; an AVI's frame brings its own).
int64_t WholeReadBytesWith(const std::string& host, int32_t picTypeNo, int64_t store)
{
    int32_t w = 0, h = 0, bits = 0;
    int32_t rc = -1;
    if (picTypeNo == 5) rc = TiffFileInfo(platform::WinPath(host), w, h, bits);
    else if (picTypeNo == 10) rc = AviFrameSize(platform::WinPath(host), 0, w, h, store);
    else rc = DeclaredSize(host, picTypeNo, w, h);
    if (rc != 0 || w < 1 || h < 1) return -1;
    return PictureReadBytes(w, h, store);
}

} // namespace

int64_t PictureReadBytes(int64_t width, int64_t height, int64_t store)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (width < 1 || height < 1) return std::max<int64_t>(0, store);
    store = std::max<int64_t>(0, store);
    // Sides of 2^31 each make 2^62 pixels: their bytes at 24 bits no longer fit, and saturate.
    if (width > kMax / height || width * height > (kMax - store) / 3) return kMax;
    return width * height * 3 + store;
}

int64_t WholeReadBytes(const std::string& host, int32_t picTypeNo)
{
    const int64_t store = picTypeNo == 2 ? KAVREL(PicIO_JpgCoefficientBytes)(host.c_str()) : 0;
    return WholeReadBytesWith(host, picTypeNo, store);
}

int64_t HugeReadBytes()
{
    const int64_t room = platform::AvailableMemory();
    return room < 0 ? kWholeReadBytes : std::min(kWholeReadBytes, room / 2);
}

bool IsHugeRead(int64_t need) { return need > platform::kUnweighedBytes && need > HugeReadBytes(); }

namespace {

// The one weighing of a file's reads from its header, which the whole reads' turn and the
// thumbnail queue's lane both go by: the whole read's need (WholeReadBytes) and a JPEG's store of
// coefficients, which its thumbnail's read holds too, at any scale. A store above the ceiling is
// refused unread at once, whatever reads it: it is no huge read, and keeps nobody waiting.
struct ReadWeight {
    int64_t whole = -1;
    int64_t store = 0;
    bool huge = false;
};

ReadWeight WeighReads(const std::string& host, int32_t picTypeNo)
{
    ReadWeight w;
    w.store = picTypeNo == 2 ? KAVREL(PicIO_JpgCoefficientBytes)(host.c_str()) : 0;
    if (w.store > kMaxJpegStoreBytes) return w;
    w.whole = WholeReadBytesWith(host, picTypeNo, w.store);
    w.huge = IsHugeRead(w.whole);
    return w;
}

} // namespace

bool IsHugePicture(const std::string& host, int32_t picTypeNo) { return WeighReads(host, picTypeNo).huge; }

SumnailReadWeight WeighSumnailRead(const std::string& host, int32_t picTypeNo)
{
    // An AVI's thumbnail is its first frame read whole, which takes the turn where it is huge.
    // Every other picture above kWholeReadPixels is among the huge ones (its 24 bits alone are
    // above the budget), read reduced or scaled for its thumbnail yet for seconds; a JPEG whose
    // store is a huge read by itself takes the turn in the lane.
    const ReadWeight w = WeighReads(host, picTypeNo);
    if (!w.huge) return SumnailReadWeight::Ordinary;
    if (picTypeNo == 10) return SumnailReadWeight::HugeWithTurn;
    return picTypeNo == 2 && IsHugeRead(w.store) ? SumnailReadWeight::HugeWithTurn : SumnailReadWeight::Huge;
}

HugeReadTurn::HugeReadTurn(bool huge) : HugeReadTurn(huge, nullptr) {}

HugeReadTurn::HugeReadTurn(bool huge, const std::function<bool()>& abandon)
{
    if (!huge) return;
    HugeTurnState& t = HugeTurn();
    std::unique_lock lock(t.mutex);
    // A read inside a read of the same thread that holds the turn already has it.
    if (t.taken && t.holder == std::this_thread::get_id()) {
        inner_ = true;
        return;
    }
    ++hugeReadWaiters;
    const auto givenUp = [&] { return abandon ? abandon() : ReadWaitAbandon::Asked(); };
    t.given.wait(lock, [&] { return !t.taken || givenUp(); });
    --hugeReadWaiters;
    if (givenUp()) return;
    t.taken = true;
    t.holder = std::this_thread::get_id();
    held_ = true;
}

int32_t HugeReadTurn::Waiting() { return hugeReadWaiters.load(); }

void HugeReadTurn::WakeWaiters()
{
    HugeTurnState& t = HugeTurn();
    // Under the lock, so that a waiter between its look at its reason to give up and its wait
    // is not passed by.
    std::lock_guard lock(t.mutex);
    t.given.notify_all();
}

HugeReadTurn::~HugeReadTurn()
{
    if (!held_) return;
    HugeTurnState& t = HugeTurn();
    std::lock_guard lock(t.mutex);
    t.taken = false;
    t.holder = {};
    t.given.notify_all();
}

int32_t SumnailReadFactor(int64_t width, int64_t height)
{
    if (width < 1 || height < 1) return 1;
    const int64_t longSide = std::max(width, height);
    if (width * height <= kWholeReadPixels) return longSide <= kMaxPictureSide ? 1 : 0;
    auto side = [](int64_t n, int64_t f) { return (n + f - 1) / f; };
    // The smallest factor that brings both sides within the limit, then the pixels within the
    // reduced read's budget; beyond the readers' largest factor no read gives a picture.
    int64_t f = std::max<int64_t>(2, side(longSide, int64_t{kMaxPictureSide}));
    while (f <= kavrel::kMaxReduceFactor && side(width, f) * side(height, f) > kReducedReadPixels) ++f;
    return f <= kavrel::kMaxReduceFactor ? static_cast<int32_t>(f) : 0;
}

DibHandle AsEditedPicture(DibHandle dib)
{
    if (!dib) return 0;
    if (!IsValidDib(dib)) {
        FreeDib(dib);
        return 0;
    }
    // A plain 24-bit picture already is what the conversion would copy it into.
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
    if (h->biBitCount == 24 && h->biCompression == 0 && h->biClrUsed == 0) return dib;
    const DibHandle out = KAVREL(PicIO_Bmp24)(dib);
    FreeDib(dib);
    return out;
}

namespace {

// What a read of need bytes holds before it starts: the huge reads' turn where it is a huge one,
// then its need reserved beside the reads in flight (once the turn is its own: the read before
// it held its memory until then). Held(): the read may start; a wait given up, or a need no
// moment could hold, is noted to the thread's ReadMemoryWatch.
class ReadTurnAndMemory {
public:
    explicit ReadTurnAndMemory(int64_t need) : huge_(IsHugeRead(need)), turn_(huge_)
    {
        if (huge_ && !turn_.Held()) ReadMemoryWatch::NoteShort();
        else memory_.emplace(need);
    }
    bool Held() const { return memory_ && memory_->Held(); }

private:
    bool huge_;
    HugeReadTurn turn_;
    std::optional<ReadReservation> memory_;
};

} // namespace

DibHandle LoadPicByType(const std::string& path, PicInfoRec& rec, int32_t BackColor)
{
    DibHandle dib = 0;
    try {
        const std::string host = platform::HostPath(path);
        // A store of coefficients beyond the ceiling never waits for a turn it could not use.
        const int64_t store = rec.PicTypeNo == 2 ? KAVREL(PicIO_JpgCoefficientBytes)(host.c_str()) : 0;
        if (store > kMaxJpegStoreBytes) return 0;
        // What the read holds at once: from the file's header, else from the probe's size.
        int64_t need = WholeReadBytesWith(host, rec.PicTypeNo, store);
        if (need < 0 && rec.PicWidth > 0 && rec.PicHeight > 0) need = PictureReadBytes(rec.PicWidth, rec.PicHeight, 0);
        const ReadTurnAndMemory memory(need);
        if (!memory.Held()) return 0;
        int32_t tiffBits = 0;
        switch (rec.PicTypeNo) {
        case 1: dib = KAVREL(PicIO_BmpRead)(host.c_str()); break;
        case 2: dib = KAVREL(PicIO_JpgRead)(host.c_str()); break;
        case 3:
        case 4: dib = LoadSystemPicture(path, rec.PicTypeNo, BackColor); break;
        case 5: dib = ReadTiffToDib(path, tiffBits); break;
        case 6: dib = KAVREL(PicIO_PngRead)(host.c_str()); break;
        case 10: dib = ReadAviFrame(path, 0); break;
        default: {
            const std::string plugin = GetPicTypePlugin(rec.PicTypeNo);
            if (!plugin.empty() && SpiCtrl()) dib = SpiCtrl()->PicDrawDib(path, plugin);
            break;
        }
        }
        if (!dib) return 0;
        if (!IsValidDib(dib)) {
            FreeDib(dib);
            return 0;
        }
        GetDibInfo(dib, rec.PicWidth, rec.PicHeight, rec.PicBits);
        if (rec.PicTypeNo == 5 && tiffBits != 0) rec.PicBits = tiffBits;
        return AsEditedPicture(std::exchange(dib, 0));
    } catch (...) {
        FreeDib(dib);
        return 0;
    }
}

namespace {

// What a JPEG's thumbnail read is planned from, its header read once: the file's size, its store
// of coefficients (PicIO_JpgCoefficientBytes), the least sides of the decode and its scale.
struct JpegSumnailPlan {
    int32_t width = 0, height = 0;
    int64_t store = 0;
    int32_t minWidth = 0, minHeight = 0, denom = 1;
};

// A JPEG for its thumbnail is decoded at the largest DCT scale that leaves every side at least
// four times the thumbnail's: most of a photograph's decoding work is never done (a photograph
// of 2048 pixels or more across still decodes at 1/8), and the resampler's block average still
// spans several decoded pixels per thumbnail pixel. At twice the size its block of 2 to 3
// pixels drops a row and a column of each 2.x-pixel span, and the statistics of pictures with
// sharp patterns moved by up to 1 % of their range; at four times they stay within 0.5 % of a
// full decode. PicWidth and PicHeight stay the file's own. Scaling does not shrink the store
// of coefficients libjpeg fills from a progressive file before its first row (`plan.store`, the
// file's PicIO_JpgCoefficientBytes): a store above kMaxJpegStoreBytes is refused before anything
// waits; where the store and the picture are above the budget the read takes the huge reads'
// turn, so that several never add up, and once the turn is its own a read the process cannot
// hold is refused unread.
DibHandle LoadJpgForSumnail(const std::string& host, PicInfoRec& rec, const JpegSumnailPlan& plan, const int32_t* stop)
{
    const int64_t scaledWidth = (int64_t{plan.width} + plan.denom - 1) / plan.denom;
    const int64_t scaledHeight = (int64_t{plan.height} + plan.denom - 1) / plan.denom;
    const int64_t need = std::max<int64_t>(0, plan.store) + (scaledWidth * 3 + 3) / 4 * 4 * scaledHeight;
    const ReadTurnAndMemory memory(need);
    if (!memory.Held()) return 0;
    int32_t width = 0, height = 0;
    const DibHandle dib =
        KAVREL(PicIO_JpgReadScaledStoppable)(host.c_str(), plan.minWidth, plan.minHeight, &width, &height, stop);
    if (!dib) return 0;
    if (!IsValidDib(dib)) {
        FreeDib(dib);
        return 0;
    }
    int32_t dw = 0, dh = 0;
    GetDibInfo(dib, dw, dh, rec.PicBits);
    rec.PicWidth = width;
    rec.PicHeight = height;
    return dib;
}

// A file as a kept picture knows it: the same entry, unchanged since (a rewrite changes its
// change time even where the writer keeps its modification time).
struct FileIdentity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t written[2] = {}, changed[2] = {};
    bool operator==(const FileIdentity&) const = default;
};

bool Identify(const std::string& host, FileIdentity& id)
{
    platform::host::EntryStat st;
    if (platform::host::StatPath(host, st) != 0 || !st.IsFile()) return false;
    id = {st.device, st.inode, st.size, {st.written.seconds, st.written.nanoseconds},
          {st.changed.seconds, st.changed.nanoseconds}};
    return true;
}

// A reduced picture with what it was read from.
struct ReducedPicture {
    std::string host;
    int32_t picTypeNo = 0, factor = 0;
    FileIdentity id;
    int32_t width = 0, height = 0, bits = 0; // the file's own
    DibHandle dib = 0;
};

// The reduced picture the last analysis read of a huge PNG or BMP, or the scaled one of a JPEG of
// several scans, for the thumbnail of the same file that follows it (its own pass would decode
// the whole stream again, seconds of inflating for one such file, and for such a JPEG the whole
// store of coefficients again): one picture at most, handed to the first
// thumbnail of that file, unchanged, that asks for it, and dropped by the next analysis of any
// other file or a newer keep. The queue's workers make their thumbnails without keeping one.
class KeptReduced {
public:
    void Keep(ReducedPicture picture)
    {
        std::lock_guard lock(mutex_);
        FreeDib(kept_.dib);
        kept_ = std::move(picture);
    }
    // The picture kept for this read of the file, if the file has not changed since (its
    // owner is then the caller); a picture of nothing else is left alone.
    ReducedPicture Take(const std::string& host, int32_t picTypeNo, int32_t factor)
    {
        std::lock_guard lock(mutex_);
        if (!kept_.dib || kept_.host != host || kept_.picTypeNo != picTypeNo || kept_.factor != factor) return {};
        FileIdentity now;
        const bool same = Identify(host, now) && now == kept_.id;
        ReducedPicture taken = std::exchange(kept_, ReducedPicture{});
        if (!same) {
            FreeDib(taken.dib);
            return {};
        }
        return taken;
    }
    void DropUnless(const std::string& host)
    {
        std::lock_guard lock(mutex_);
        if (!kept_.dib || kept_.host == host) return;
        FreeDib(kept_.dib);
        kept_ = ReducedPicture{};
    }
    bool Holds(const std::string& host)
    {
        std::lock_guard lock(mutex_);
        return kept_.dib && kept_.host == host;
    }

private:
    std::mutex mutex_;
    ReducedPicture kept_;
};

// Never destroyed: a picture still kept at exit would go back to a library already unbound.
KeptReduced& Kept()
{
    static KeptReduced* const k = new KeptReduced;
    return *k;
}

std::atomic<int64_t> reducedReads{0};

// A PNG (6) or BMP (1) above kWholeReadPixels reduced as it is decoded, with the file's own
// size and bits; `reduced` tells whether the picture is one (its read failing is then the
// analysis failing: it is never read whole). `max` is the thumbnail's size. The picture the
// last analysis kept for the file serves instead of a read. `made` receives what the picture was
// read from, for keeping it again (its dib stays 0).
DibHandle LoadReducedForSumnail(const std::string& path, PicInfoRec& rec, int32_t max, bool& reduced,
                                ReducedPicture& made, const int32_t* stop)
{
    reduced = false;
    if (rec.PicTypeNo != 1 && rec.PicTypeNo != 6) return 0;
    const std::string host = platform::HostPath(path);
    const bool png = rec.PicTypeNo == 6;
    int32_t width = 0, height = 0, bits = 0;
    if ((png ? KAVREL(PicIO_PngInfo)(host.c_str(), &width, &height, &bits) : BmpHeaderSize(host, width, height)) != 0)
        return 0;
    const int32_t factor = SumnailReadFactor(width, height);
    if (factor == 1) return 0;
    reduced = true;
    // No read of it can give a picture the program takes, or its thumbnail (which keeps a short
    // side of max/3 or less, and the long side in proportion) would be no such picture either:
    // refused before any is made.
    int32_t w = 0, h = 0;
    if (factor == 0 || FitSumnailSize(w, h, width, height, max) != 0 || w > kMaxPictureSide || h > kMaxPictureSide)
        return 0;
    DibHandle dib = 0;
    if (ReducedPicture kept = Kept().Take(host, rec.PicTypeNo, factor); kept.dib) {
        dib = std::exchange(kept.dib, DibHandle{0});
        made = std::move(kept);
    } else {
        // The identity from before the read: a file changed while it is read is never taken
        // for it.
        FileIdentity id;
        const bool identified = Identify(host, id);
        // The reduced picture is what the read holds, beside the other reads in flight.
        const int64_t reducedWidth = (int64_t{width} + factor - 1) / factor;
        const int64_t reducedHeight = (int64_t{height} + factor - 1) / factor;
        const ReadReservation memory((reducedWidth * 3 + 3) / 4 * 4 * reducedHeight);
        if (!memory.Held()) return 0;
        ++reducedReads;
        dib = (png ? KAVREL(PicIO_PngReadReducedStoppable)
                   : KAVREL(PicIO_BmpReadReducedStoppable))(host.c_str(), factor, &width, &height, &bits, stop);
        if (!dib) return 0;
        if (!IsValidDib(dib)) {
            FreeDib(dib);
            return 0;
        }
        if (identified) made = {host, rec.PicTypeNo, factor, id, width, height, bits, 0};
        else made = {};
    }
    rec.PicWidth = made.host.empty() ? width : made.width;
    rec.PicHeight = made.host.empty() ? height : made.height;
    rec.PicBits = made.host.empty() ? bits : made.bits;
    return dib;
}

// A JPEG's thumbnail picture (LoadJpgForSumnail). The decode of a file of several scans reads
// all of it, whatever the scale: the picture the last analysis kept of the file serves a
// thumbnail at the same scale instead of a read, and `made` receives what a read was made from,
// for keeping it (as LoadReducedForSumnail).
DibHandle JpgForSumnail(const std::string& path, PicInfoRec& rec, int32_t max, ReducedPicture& made, const int32_t* stop)
{
    const std::string host = platform::HostPath(path);
    JpegSumnailPlan plan;
    plan.store = KAVREL(PicIO_JpgCoefficientBytes)(host.c_str());
    int32_t bits = 0, w = 0, h = 0;
    if (KAVREL(PicIO_JpgInfo)(host.c_str(), &plan.width, &plan.height, &bits) != 0) return 0;
    if (FitSumnailSize(w, h, plan.width, plan.height, max) != 0) return 0;
    if (plan.store > kMaxJpegStoreBytes) return 0;
    plan.minWidth = 4 * w;
    plan.minHeight = 4 * h;
    plan.denom = kavrel::JpgScaleDenominator(plan.width, plan.height, plan.minWidth, plan.minHeight);
    if (plan.store <= 0) return LoadJpgForSumnail(host, rec, plan, stop);
    if (ReducedPicture kept = Kept().Take(host, 2, plan.denom); kept.dib) {
        const DibHandle dib = std::exchange(kept.dib, DibHandle{0});
        int32_t dw = 0, dh = 0;
        GetDibInfo(dib, dw, dh, rec.PicBits);
        rec.PicWidth = kept.width;
        rec.PicHeight = kept.height;
        made = std::move(kept);
        return dib;
    }
    // The identity from before the read: a file changed while it is read is never taken for it.
    FileIdentity id;
    const bool identified = Identify(host, id);
    const DibHandle dib = LoadJpgForSumnail(host, rec, plan, stop);
    if (!dib) return 0;
    ++reducedReads;
    if (identified) made = {host, 2, plan.denom, id, rec.PicWidth, rec.PicHeight, rec.PicBits, 0};
    return dib;
}

// MakeSumnailDib; `keep`: a reduced picture read here is kept for the file's next thumbnail.
DibHandle MakeSumnail(const std::string& path, int32_t max, PicInfoRec& rec, bool keep, const int32_t* stop)
{
    DibHandle src = 0;
    DibHandle dst = 0;
    try {
        bool reduced = false;
        ReducedPicture made;
        if (rec.PicTypeNo == 2)
            src = JpgForSumnail(path, rec, max, made, stop);
        else if (src = LoadReducedForSumnail(path, rec, max, reduced, made, stop); !reduced)
            src = LoadPicByType(path, rec, kWhite);
        if (!src) return 0;
        int32_t w = 0, h = 0;
        if (FitSumnailSize(w, h, rec.PicWidth, rec.PicHeight, max) != 0) {
            FreeDib(src);
            return 0;
        }
        dst = KAVREL(PicIO_DibCreate)(w, h, 24);
        StrechStats stats{};
        if (!dst || KAVREL(DibStrechInfo)(dst, src, &stats) != 0) {
            FreeDib(src);
            FreeDib(dst);
            return 0;
        }
        if (keep && !made.host.empty()) {
            made.dib = std::exchange(src, DibHandle{0});
            Kept().Keep(std::move(made));
        }
        FreeDib(src);
        rec.AvgBlue = stats.AvgBlue;
        rec.AvgGreen = stats.AvgGreen;
        rec.AvgRed = stats.AvgRed;
        rec.AvgLevel = stats.AvgAll;
        rec.MaxLevel = stats.MaxValue;
        rec.MinLevel = stats.MinValue;
        return dst;
    } catch (...) {
        FreeDib(src);
        FreeDib(dst);
        return 0;
    }
}

} // namespace

DibHandle MakeSumnailDib(const std::string& path, int32_t max, PicInfoRec& rec, const int32_t* stop)
{
    return MakeSumnail(path, max, rec, false, stop);
}

bool KeepsReducedPicture(const std::string& path) { return Kept().Holds(platform::HostPath(path)); }

int64_t ReducedReadsMade() { return reducedReads.load(); }

namespace {

// The type trial of AnalizePicFile (analyse true) and LoadPicFile.
DibHandle TryTypes(const std::string& path, PicInfoRec& rec, int32_t BackColor, bool analyse)
{
    InitPicInfo(rec);
    // What an analysis of another file kept is no longer wanted.
    if (analyse) Kept().DropUnless(platform::HostPath(path));
    if (path.empty() || !IsFileExist(path)) return 0;
    std::vector<int32_t> ids;
    const int32_t n = ListPicTypesOfFile(ids, path);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = ids[static_cast<size_t>(i)];
        switch (id) {
        case 1: case 2: case 5: case 6: case 10: rec.PicTypeNo = id; break;
        case 3:
            if (CheckGifFile(path, rec) != 0) continue;
            break;
        case 4:
            if (CheckIcoFile(path, rec) != 0) continue;
            break;
        default: {
            const std::string plugin = GetPicTypePlugin(id);
            if (plugin.empty() || !SpiCtrl()) continue;
            if (SpiCtrl()->PicInfo(path, rec.PicWidth, rec.PicHeight, rec.PicBits, plugin) < 0) continue;
            rec.PicTypeNo = id;
            break;
        }
        }
        DibHandle dib = 0;
        if (analyse) {
            const int32_t probeBits = rec.PicBits;
            dib = MakeSumnail(path, 64, rec, true, nullptr);
            if (id == 3 || id == 4) rec.PicBits = probeBits;
        } else {
            dib = LoadPicByType(path, rec, BackColor);
        }
        if (dib) return dib;
    }
    return 0;
}

} // namespace

DibHandle AnalizePicFile(const std::string& path, PicInfoRec& rec) { return TryTypes(path, rec, kWhite, true); }

DibHandle LoadPicFile(const std::string& path, PicInfoRec& rec, int32_t BackColor)
{
    return TryTypes(path, rec, BackColor, false);
}
