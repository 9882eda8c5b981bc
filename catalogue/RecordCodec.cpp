#include "RecordCodec.h"

#include "TextCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the catalogue codec copies little-endian integers");
static_assert(sizeof(double) == 8 && sizeof(SumnailRec) == 40 && sizeof(PicInfoRec) == 60,
              "plain records are their stored bytes");

namespace {

RecordWarningHook& WarningHook()
{
    static RecordWarningHook hook;
    return hook;
}

bool IsAscii(std::string_view s)
{
    // Whole words, the last one ending with the text (it may test some bytes twice), so that a
    // name of a dozen bytes takes two loads and no loop over single bytes.
    const char* p = s.data();
    const size_t n = s.size();
    const auto word = [](const char* at) {
        uint64_t v;
        std::memcpy(&v, at, 8);
        return v;
    };
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (word(p + i) & kHigh) return false;
        return !(word(p + n - 8) & kHigh);
    }
    if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return !((a | b) & 0x80808080u);
    }
    unsigned any = 0;
    for (size_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
    return !(any & 0x80);
}

// Field bytes of a text, without the count; CP932 and ASCII agree on every ASCII character.
std::string FieldBytes(std::string_view utf8)
{
    if (IsAscii(utf8)) return std::string(utf8);
    return platform::EncodeField(utf8);
}

// The longest prefix, cut at a character boundary, whose field bytes fit the limit. The field
// size of a prefix never shrinks as the prefix grows (a character's UTF-8 form is never
// shorter than its CP932 form), so a bisection over the character boundaries finds it.
std::string CutFieldBytes(std::string_view utf8)
{
    std::vector<size_t> ends; // byte offset after each character
    ends.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        size_t len = 1;
        platform::DecodeUtf8At(utf8, pos, &len);
        pos += len ? len : 1;
        ends.push_back(pos);
    }
    size_t lo = 0, hi = ends.size(); // prefix of `lo` characters fits; `hi` + 1 does not
    std::string best;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        std::string b = FieldBytes(utf8.substr(0, ends[mid - 1]));
        if (b.size() <= kMaxTextFieldBytes) {
            lo = mid;
            best = std::move(b);
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

// ---- writing -------------------------------------------------------------------------

void Write(RecordWriter& w, const std::string& s) { w.Put(s); }

template <class T>
void Write(RecordWriter& w, const DynArray<T>& a);

void Write(RecordWriter& w, const PicTypeRec& r)
{
    w.Put(r.ID);
    w.Put(r.SpiFlg);
    w.Put(r.SpiFile);
    w.Put(r.EnableFlg);
    w.Put(r.TypeName);
    w.Put(r.StdProg);
    w.Put(r.nNoProg);
    Write(w, r.NoProgs);
    w.Put(r.nSfx);
    Write(w, r.SfxList);
    w.Put(r.Rsv1);
    w.Put(r.Rsv2);
    w.Put(r.Rsv3);
    w.Put(r.RsvI1);
    w.Put(r.RsvI2);
    w.Put(r.RsvI3);
    w.Put(r.RsvChar);
    w.Put(r.RsvL1);
    w.Put(r.RsvL2);
    w.Put(r.RsvL3);
}

void Write(RecordWriter& w, const ProgramRec& r)
{
    w.Put(r.ID);
    w.Put(r.ProgPath);
    w.Put(r.ProgTitle);
    w.Put(r.WinStyle);
    w.Put(r.LongFlg);
    w.Put(r.Rsv1);
    w.Put(r.Rsv2);
    w.Put(r.Rsv3);
    w.Put(r.RsvL1);
    w.Put(r.RsvL2);
    w.Put(r.RsvL3);
}

void Write(RecordWriter& w, const BunruiRec& r)
{
    w.Put(r.ID);
    w.Put(r.Name);
    w.Put(r.Rsv1);
    w.Put(r.Rsv2);
    w.Put(r.Rsv3);
    w.Put(r.RsvL1);
    w.Put(r.RsvL2);
    w.Put(r.RsvL3);
}

void Write(RecordWriter& w, const KeyWordRec& r)
{
    w.Put(r.ID);
    w.Put(r.BunruiID);
    w.Put(r.Name);
    w.Put(r.RsvL1);
    w.Put(r.RsvL2);
    w.Put(r.RsvL3);
}

void Write(RecordWriter& w, const VolumeRec& r)
{
    w.Put(r.VID);
    w.Put(r.DriveType);
    w.Put(r.Serial);
    w.Put(r.Root);
    w.Put(r.Label);
    w.Put(r.IconFID);
    w.Put(r.IconIndex);
    w.Put(r.IconSlot);
    w.Put(r.DiskSize);
    w.Put(r.RsvL1);
    w.Put(r.RsvL2);
    w.Put(r.Title);
    w.Put(r.FileSystem);
    w.Put(r.Rsv1);
}

void Write(RecordWriter& w, const FolderRec& r)
{
    w.Put(r.DID);
    w.Put(r.VID);
    w.Put(r.Path);
    w.Raw(r.Rsv.data(), r.Rsv.size());
    w.Put(r.Rsv1);
    w.Put(r.Rsv2);
    w.Put(r.Rsv3);
}

void Write(RecordWriter& w, const AlbumRec& r)
{
    w.Put(r.AID);
    w.Put(r.nDID);
    Write(w, r.DIDs);
    w.Put(r.Name);
    w.Put(r.Color);
    w.Put(r.Flags);
    w.Put(r.SearchMode);
    w.Raw(r.Rsv.data(), r.Rsv.size());
    w.Put(r.OpenText);
    w.Put(r.Rsv1);
    w.Put(r.Rsv2);
}

void Write(RecordWriter& w, const SumnailRec& r) { w.Raw(&r, sizeof r); }

void Write(RecordWriter& w, const FileRec& r)
{
    w.Put(r.FID);
    w.Put(r.DID);
    w.Put(r.FileName);
    w.Put(r.FileSize);
    w.Put(r.FileDate);
    w.Put(r.RegDate);
    w.Put(r.UpdDate);
    w.Put(r.UseDate);
    w.Put(r.Pmd);
    w.Put(r.Reserved1);
    w.Put(r.Reserved2);
    w.Put(r.Reserved3);
}

void Write(RecordWriter& w, const FileInfoRec& r)
{
    w.Put(r.FID);
    w.Put(r.KeyCount);
    Write(w, r.KeyIDs);
    w.Put(r.FileMemo);
    w.Put(r.Reserved1);
    w.Put(r.Reserved2);
    w.Put(r.FileTitle);
    w.Put(r.Rsv1);
}

void Write(RecordWriter& w, const FileExRec& r)
{
    for (int32_t v : r.Longs) w.Put(v);
    for (const auto& s : r.Texts) w.Put(s);
    for (const auto& a : r.LongArrays) Write(w, a);
    for (const auto& a : r.TextArrays) Write(w, a);
}

void Write(RecordWriter& w, const PicInfoRec& r) { w.Raw(&r, sizeof r); }

// Elements that are their own stored bytes go out in one copy.
template <class T>
constexpr bool kPlain = std::is_same_v<T, int32_t> || std::is_same_v<T, SumnailRec> || std::is_same_v<T, PicInfoRec>;

template <class T>
void Write(RecordWriter& w, const DynArray<T>& a)
{
    if (!a.Sized) {
        w.Put(int16_t{0});
        return;
    }
    w.Put(int16_t{1});
    w.Put(static_cast<int32_t>(a.Size()));
    w.Put(int32_t{0});
    if constexpr (kPlain<T>) {
        w.Raw(a.Items.data(), a.Size() * sizeof(T));
    } else {
        for (const T& e : a.Items) Write(w, e);
    }
}

template <class T>
void Write(RecordWriter& w, const Table<T>& t)
{
    w.Put(t.Count);
    Write(w, t.Recs);
}

void WriteHead(RecordWriter& w, const Magic4& magic, const Stamp4& stamp)
{
    w.Raw(magic.data(), 4);
    w.Raw(stamp.data(), 4);
}

template <class Rec>
void WriteTables(RecordWriter& w, const Rec& r)
{
    Write(w, r.PicTypes);
    Write(w, r.Programs);
    Write(w, r.Bunruis);
    Write(w, r.KeyWords);
    Write(w, r.Volumes);
    Write(w, r.Folders);
    Write(w, r.Albums);
}

template <class T>
size_t MinTableBytes(const Table<T>& t);

template <class T>
void WriteSide(RecordWriter& w, const SideDBRec<T>& r)
{
    // One allocation in place of a run of doublings: the elements' fixed parts, then texts.
    if (!w.Streaming()) w.Bytes.reserve(w.Bytes.size() + 22 + MinTableBytes(r.Data) * 5 / 4);
    WriteHead(w, r.Magic, r.Stamp);
    Write(w, r.Data);
}

// ---- reading -------------------------------------------------------------------------

// The fewest bytes one element can take in a file: what an element count is checked against.
template <class T>
constexpr size_t kMinBytes = 0;
template <> constexpr size_t kMinBytes<int32_t> = 4;
template <> constexpr size_t kMinBytes<std::string> = 2;
template <> constexpr size_t kMinBytes<PicTypeRec> = 4 + 4 + 2 + 4 + 2 + 4 + 4 + 2 + 4 + 2 + 3 * 2 + 3 * 2 + 1 + 3 * 4;
template <> constexpr size_t kMinBytes<ProgramRec> = 4 + 2 + 2 + 4 + 4 + 3 * 2 + 3 * 4;
template <> constexpr size_t kMinBytes<BunruiRec> = 4 + 2 + 3 * 2 + 3 * 4;
template <> constexpr size_t kMinBytes<KeyWordRec> = 4 + 4 + 2 + 3 * 4;
template <> constexpr size_t kMinBytes<VolumeRec> = 3 * 4 + 2 + 2 + 28 + 3 * 2;
template <> constexpr size_t kMinBytes<FolderRec> = 4 + 4 + 2 + 20 + 3 * 2;
template <> constexpr size_t kMinBytes<AlbumRec> = 4 + 4 + 2 + 2 + 3 * 4 + 16 + 3 * 2;
template <> constexpr size_t kMinBytes<SumnailRec> = 40;
template <> constexpr size_t kMinBytes<FileRec> = 4 + 4 + 2 + 4 + 4 * 8 + 4 + 3 * 4;
template <> constexpr size_t kMinBytes<FileInfoRec> = 4 + 4 + 2 + 2 + 2 * 4 + 2 + 2;
template <> constexpr size_t kMinBytes<FileExRec> = 4 * 4 + 3 * 2 + 3 * 2 + 3 * 2;
template <> constexpr size_t kMinBytes<PicInfoRec> = 60;

// Kept out of the record loops, which it would only make longer for the few texts that need it.
[[gnu::noinline]] void SetCodedText(std::string& text, std::string_view bytes) { text = platform::DecodeField(bytes); }

// A text from its field bytes (without the count). Most texts are short ASCII names or empty:
// those are set here, in the caller's loop; the rest go through the text codec.
[[gnu::always_inline]] inline void SetText(std::string& text, const char* p, size_t n)
{
    const std::string_view bytes(p, n);
    if (n == 0) text.clear();
    else if (IsAscii(bytes)) text.assign(bytes);
    else SetCodedText(text, bytes);
}

[[gnu::always_inline]] inline bool GetText(RecordReader& r, std::string& text)
{
    const char* p = r.Take(2);
    if (!p) return false;
    uint16_t n;
    std::memcpy(&n, p, 2);
    if (!(p = r.Take(n))) return false;
    SetText(text, p, n);
    return true;
}

bool Read(RecordReader& r, std::string& s) { return GetText(r, s); }

template <class T>
size_t MinTableBytes(const Table<T>& t)
{
    return t.Recs.Size() * kMinBytes<T>;
}

template <class T>
bool Read(RecordReader& r, DynArray<T>& a);

// A count of valid entries in front of an array must lie within that array.
bool CountFits(int32_t count, size_t size) { return count >= 0 && static_cast<uint64_t>(count) <= size; }

bool Read(RecordReader& r, PicTypeRec& e)
{
    return r.Get(e.ID) && r.Get(e.SpiFlg) && r.Get(e.SpiFile) && r.Get(e.EnableFlg) && r.Get(e.TypeName) &&
           r.Get(e.StdProg) && r.Get(e.nNoProg) && Read(r, e.NoProgs) && CountFits(e.nNoProg, e.NoProgs.Size()) &&
           r.Get(e.nSfx) && Read(r, e.SfxList) && CountFits(e.nSfx, e.SfxList.Size()) && r.Get(e.Rsv1) &&
           r.Get(e.Rsv2) && r.Get(e.Rsv3) && r.Get(e.RsvI1) && r.Get(e.RsvI2) && r.Get(e.RsvI3) &&
           r.Get(e.RsvChar) && r.Get(e.RsvL1) && r.Get(e.RsvL2) && r.Get(e.RsvL3);
}

bool Read(RecordReader& r, ProgramRec& e)
{
    return r.Get(e.ID) && r.Get(e.ProgPath) && r.Get(e.ProgTitle) && r.Get(e.WinStyle) && r.Get(e.LongFlg) &&
           r.Get(e.Rsv1) && r.Get(e.Rsv2) && r.Get(e.Rsv3) && r.Get(e.RsvL1) && r.Get(e.RsvL2) && r.Get(e.RsvL3);
}

bool Read(RecordReader& r, BunruiRec& e)
{
    return r.Get(e.ID) && r.Get(e.Name) && r.Get(e.Rsv1) && r.Get(e.Rsv2) && r.Get(e.Rsv3) && r.Get(e.RsvL1) &&
           r.Get(e.RsvL2) && r.Get(e.RsvL3);
}

bool Read(RecordReader& r, KeyWordRec& e)
{
    return r.Get(e.ID) && r.Get(e.BunruiID) && r.Get(e.Name) && r.Get(e.RsvL1) && r.Get(e.RsvL2) && r.Get(e.RsvL3);
}

bool Read(RecordReader& r, VolumeRec& e)
{
    return r.Get(e.VID) && r.Get(e.DriveType) && r.Get(e.Serial) && r.Get(e.Root) && r.Get(e.Label) &&
           r.Get(e.IconFID) && r.Get(e.IconIndex) && r.Get(e.IconSlot) && r.Get(e.DiskSize) && r.Get(e.RsvL1) &&
           r.Get(e.RsvL2) && r.Get(e.Title) && r.Get(e.FileSystem) && r.Get(e.Rsv1);
}

bool Read(RecordReader& r, FolderRec& e)
{
    return r.Get(e.DID) && r.Get(e.VID) && GetText(r, e.Path) && r.Raw(e.Rsv.data(), e.Rsv.size()) &&
           GetText(r, e.Rsv1) && GetText(r, e.Rsv2) && GetText(r, e.Rsv3);
}

bool Read(RecordReader& r, AlbumRec& e)
{
    return r.Get(e.AID) && r.Get(e.nDID) && Read(r, e.DIDs) && CountFits(e.nDID, e.DIDs.Size()) && r.Get(e.Name) &&
           r.Get(e.Color) && r.Get(e.Flags) && r.Get(e.SearchMode) && r.Raw(e.Rsv.data(), e.Rsv.size()) &&
           r.Get(e.OpenText) && r.Get(e.Rsv1) && r.Get(e.Rsv2);
}

bool Read(RecordReader& r, FileRec& e)
{
    // The hot element of a large catalogue: the fields before the name with its count, then
    // the name with the fields after it, each run checked once.
    const char* p = r.Take(10);
    if (!p) return false;
    std::memcpy(&e.FID, p, 4);
    std::memcpy(&e.DID, p + 4, 4);
    uint16_t n;
    std::memcpy(&n, p + 8, 2);
    if (!(p = r.Take(size_t{n} + 52))) return false;
    SetText(e.FileName, p, n);
    p += n;
    std::memcpy(&e.FileSize, p, 4);
    std::memcpy(&e.FileDate, p + 4, 8);
    std::memcpy(&e.RegDate, p + 12, 8);
    std::memcpy(&e.UpdDate, p + 20, 8);
    std::memcpy(&e.UseDate, p + 28, 8);
    std::memcpy(&e.Pmd, p + 36, 4);
    std::memcpy(&e.Reserved1, p + 40, 4);
    std::memcpy(&e.Reserved2, p + 44, 4);
    std::memcpy(&e.Reserved3, p + 48, 4);
    return true;
}

bool Read(RecordReader& r, FileInfoRec& e)
{
    return r.Get(e.FID) && r.Get(e.KeyCount) && Read(r, e.KeyIDs) && CountFits(e.KeyCount, e.KeyIDs.Size()) &&
           GetText(r, e.FileMemo) && r.Get(e.Reserved1) && r.Get(e.Reserved2) && GetText(r, e.FileTitle) &&
           GetText(r, e.Rsv1);
}

bool Read(RecordReader& r, FileExRec& e)
{
    for (int32_t& v : e.Longs)
        if (!r.Get(v)) return false;
    for (auto& s : e.Texts)
        if (!r.Get(s)) return false;
    for (auto& a : e.LongArrays)
        if (!Read(r, a)) return false;
    for (auto& a : e.TextArrays)
        if (!Read(r, a)) return false;
    return true;
}

// Flattened: every call in the element loop is made inline, down to the copies of the blank
// element's empty texts, which then cost a few stores.
template <class T>
[[gnu::flatten]] bool Read(RecordReader& r, DynArray<T>& a)
{
    const char* p = r.Take(2);
    if (!p) return false;
    int16_t dims;
    std::memcpy(&dims, p, 2);
    if (dims == 0) {
        a.Erase();
        return true;
    }
    // Every catalogue array has one dimension and lower bound 0.
    if (dims != 1 || !(p = r.Take(8))) return false;
    int32_t count, lower;
    std::memcpy(&count, p, 4);
    std::memcpy(&lower, p + 4, 4);
    if (count < 0 || lower != 0) return false;
    if (static_cast<uint64_t>(count) * kMinBytes<T> > r.Left()) return false;
    if constexpr (kPlain<T>) {
        a.ReDim(static_cast<size_t>(count));
        return r.Raw(a.Items.data(), a.Size() * sizeof(T));
    } else {
        // Each element is made and filled while it is in the cache, not zeroed in a pass first.
        // It is made as a copy of a blank one: made empty in place, it would be cleared whole
        // with a string instruction (slow to start for a few dozen bytes) before its members
        // are set.
        const T blank{};
        std::vector<T> items;
        items.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            if (!Read(r, items.emplace_back(blank))) return false;
        a.Sized = true;
        a.Items = std::move(items);
        return true;
    }
}

template <class T>
bool Read(RecordReader& r, Table<T>& t)
{
    return r.Get(t.Count) && Read(r, t.Recs) && CountFits(t.Count, t.Recs.Size());
}

template <class Rec>
bool ReadTables(RecordReader& r, Rec& rec)
{
    return Read(r, rec.PicTypes) && Read(r, rec.Programs) && Read(r, rec.Bunruis) && Read(r, rec.KeyWords) &&
           Read(r, rec.Volumes) && Read(r, rec.Folders) && Read(r, rec.Albums);
}

bool ReadHead(RecordReader& r, Magic4& magic, Stamp4& stamp) { return r.Raw(magic.data(), 4) && r.Raw(stamp.data(), 4); }

template <class T>
bool ReadSide(RecordReader& r, SideDBRec<T>& out)
{
    SideDBRec<T> rec;
    if (!ReadHead(r, rec.Magic, rec.Stamp) || !Read(r, rec.Data)) return false;
    out = std::move(rec);
    return true;
}

// A failed read leaves `out` as it was: every decode goes into a fresh record first.
template <class T>
bool ReadWhole(RecordReader& r, T& out)
{
    T tmp;
    if (!Read(r, tmp)) return false;
    out = std::move(tmp);
    return true;
}

} // namespace

RecordWarningHook SetRecordWarningHook(RecordWarningHook hook)
{
    return std::exchange(WarningHook(), std::move(hook));
}

std::string EncodeTextField(std::string_view utf8)
{
    std::string bytes = FieldBytes(utf8);
    if (bytes.size() > kMaxTextFieldBytes) {
        bytes = CutFieldBytes(utf8);
        if (const auto& hook = WarningHook()) {
            // Name the text by its start so that the log says which one was cut.
            std::string head(utf8.substr(0, utf8.size() < 40 ? utf8.size() : 40));
            while (!head.empty() && !platform::IsValidUtf8(head)) head.pop_back();
            hook("テキストが長すぎるため " + std::to_string(kMaxTextFieldBytes) + " バイトで切り詰めて保存しました: " +
                 head);
        }
    }
    std::string out;
    out.reserve(bytes.size() + 2);
    const uint16_t n = static_cast<uint16_t>(bytes.size());
    out.append(reinterpret_cast<const char*>(&n), 2);
    out += bytes;
    return out;
}

void RecordWriter::Put(std::string_view text)
{
    if (text.size() <= kMaxTextFieldBytes && IsAscii(text)) {
        const uint16_t n = static_cast<uint16_t>(text.size());
        Bytes.append(reinterpret_cast<const char*>(&n), 2);
        Raw(text.data(), text.size());
        return;
    }
    const std::string field = EncodeTextField(text);
    Raw(field.data(), field.size());
}

void RecordWriter::Drain()
{
    if (!failed_ && !Bytes.empty() && !sink_(Bytes.data(), Bytes.size())) failed_ = true;
    Bytes.clear();
}

bool RecordWriter::Flush()
{
    if (sink_) Drain();
    return !failed_;
}

namespace {
constexpr size_t kReadChunk = 256 * 1024;
size_t BufferSize(uint64_t total)
{
    return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(total, kReadChunk + RecordReader::kMaxTake)));
}
} // namespace

// The buffer never needs to be larger than the input: no Take asks for more than is left.
RecordReader::RecordReader(Source source, uint64_t total)
    : p_(nullptr), end_(nullptr), unread_(total), source_(std::move(source)),
      buffer_(std::make_unique_for_overwrite<char[]>(BufferSize(total)))
{
    p_ = end_ = buffer_.get();
}

bool RecordReader::RawSlow(void* out, size_t n)
{
    if (n > Left() || !source_) return false;
    // What the buffer holds, then the rest straight from the source.
    char* dst = static_cast<char*>(out);
    size_t done = Avail();
    if (done) std::memcpy(dst, p_, done);
    p_ = end_ = buffer_.get();
    while (done < n) {
        const size_t got = source_(dst + done, n - done);
        if (got == 0) {
            unread_ = 0; // the input ended early: nothing more can be read
            return false;
        }
        done += got;
        unread_ -= got;
    }
    return true;
}

const char* RecordReader::TakeSlow(size_t n)
{
    if (n > Left() || n > kMaxTake || !source_) return nullptr;
    // Keep the unread bytes, then fill the buffer as far as the input goes.
    char* base = buffer_.get();
    size_t avail = Avail();
    std::memmove(base, p_, avail);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(Left(), BufferSize(Left())));
    while (avail < want) {
        const size_t got = source_(base + avail, want - avail);
        if (got == 0) {
            unread_ = 0; // the input ended early
            break;
        }
        avail += got;
        unread_ -= got;
    }
    p_ = base;
    end_ = base + avail;
    if (avail < n) return nullptr;
    p_ += n;
    return base;
}

bool RecordReader::Get(std::string& text) { return GetText(*this, text); }

void Encode(RecordWriter& w, const DataBaseRec& rec)
{
    if (!w.Streaming())
        w.Bytes.reserve(w.Bytes.size() + 256 +
                    (MinTableBytes(rec.PicTypes) + MinTableBytes(rec.Programs) + MinTableBytes(rec.Bunruis) +
                     MinTableBytes(rec.KeyWords) + MinTableBytes(rec.Volumes) + MinTableBytes(rec.Folders) +
                     MinTableBytes(rec.Albums)) *
                        2);
    WriteHead(w, rec.Magic, rec.Stamp);
    for (int32_t v : rec.Reserved) w.Put(v);
    w.Put(rec.FolderListPos);
    for (const auto& s : rec.RsvTexts) w.Put(s);
    WriteTables(w, rec);
}

void Encode(RecordWriter& w, const OldDataBaseRec& rec)
{
    WriteHead(w, rec.Magic, rec.Stamp);
    WriteTables(w, rec);
}

void Encode(RecordWriter& w, const SumnailDBRec& rec) { WriteSide(w, rec); }
void Encode(RecordWriter& w, const FileDBRec& rec) { WriteSide(w, rec); }
void Encode(RecordWriter& w, const FileInfoDBRec& rec) { WriteSide(w, rec); }
void Encode(RecordWriter& w, const FileExDBRec& rec) { WriteSide(w, rec); }
void Encode(RecordWriter& w, const PicInfoDBRec& rec) { WriteSide(w, rec); }

bool Decode(RecordReader& r, DataBaseRec& out)
{
    DataBaseRec rec;
    if (!ReadHead(r, rec.Magic, rec.Stamp)) return false;
    for (int32_t& v : rec.Reserved)
        if (!r.Get(v)) return false;
    if (!r.Get(rec.FolderListPos)) return false;
    for (auto& s : rec.RsvTexts)
        if (!r.Get(s)) return false;
    if (!ReadTables(r, rec)) return false;
    out = std::move(rec);
    return true;
}

bool Decode(RecordReader& r, OldDataBaseRec& out)
{
    OldDataBaseRec rec;
    if (!ReadHead(r, rec.Magic, rec.Stamp) || !ReadTables(r, rec)) return false;
    out = std::move(rec);
    return true;
}

bool Decode(RecordReader& r, SumnailDBRec& out) { return ReadSide(r, out); }
bool Decode(RecordReader& r, FileDBRec& out) { return ReadSide(r, out); }
bool Decode(RecordReader& r, FileInfoDBRec& out) { return ReadSide(r, out); }
bool Decode(RecordReader& r, FileExDBRec& out) { return ReadSide(r, out); }
bool Decode(RecordReader& r, PicInfoDBRec& out) { return ReadSide(r, out); }

void Encode(RecordWriter& w, const PicTypeRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const ProgramRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const BunruiRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const KeyWordRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const VolumeRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const FolderRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const AlbumRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const SumnailRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const FileRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const FileInfoRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const FileExRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const PicInfoRec& rec) { Write(w, rec); }
void Encode(RecordWriter& w, const DynArray<int32_t>& a) { Write(w, a); }
void Encode(RecordWriter& w, const DynArray<std::string>& a) { Write(w, a); }

bool Decode(RecordReader& r, DynArray<int32_t>& out) { return ReadWhole(r, out); }
bool Decode(RecordReader& r, DynArray<std::string>& out) { return ReadWhole(r, out); }
