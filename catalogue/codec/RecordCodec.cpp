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

// ---- field lists ---------------------------------------------------------------------

// Each record's fields in the order they are stored, one list for writing and reading: `io` is
// a FieldWriter (the record const) or a FieldReader, and the list stops at the first field that
// cannot be read. io(x) is one field, io.Counted(n, a) a count of valid entries followed by the
// array it counts, io.Raw(b) a block of bytes stored as they are. An adapter is one reference
// and goes by value, so that it stays in a register: passed by reference to a list that is not
// made inline, it would be loaded again after every call the list makes.
template <class R, class Rec>
concept IsRec = std::is_same_v<std::remove_const_t<R>, Rec>;

// Every item of a fixed group of fields, in order.
template <class IO, class Items>
bool Each(IO io, Items& items)
{
    for (auto& x : items)
        if (!io(x)) return false;
    return true;
}

template <class IO, IsRec<PicTypeRec> R>
bool Fields(IO io, R& e)
{
    return io(e.ID) && io(e.SpiFlg) && io(e.SpiFile) && io(e.EnableFlg) && io(e.TypeName) && io(e.StdProg) &&
           io.Counted(e.nNoProg, e.NoProgs) && io.Counted(e.nSfx, e.SfxList) && io(e.Rsv1) && io(e.Rsv2) &&
           io(e.Rsv3) && io(e.RsvI1) && io(e.RsvI2) && io(e.RsvI3) && io(e.RsvChar) && io(e.RsvL1) && io(e.RsvL2) &&
           io(e.RsvL3);
}

template <class IO, IsRec<ProgramRec> R>
bool Fields(IO io, R& e)
{
    return io(e.ID) && io(e.ProgPath) && io(e.ProgTitle) && io(e.WinStyle) && io(e.LongFlg) && io(e.Rsv1) &&
           io(e.Rsv2) && io(e.Rsv3) && io(e.RsvL1) && io(e.RsvL2) && io(e.RsvL3);
}

template <class IO, IsRec<BunruiRec> R>
bool Fields(IO io, R& e)
{
    return io(e.ID) && io(e.Name) && io(e.Rsv1) && io(e.Rsv2) && io(e.Rsv3) && io(e.RsvL1) && io(e.RsvL2) &&
           io(e.RsvL3);
}

template <class IO, IsRec<KeyWordRec> R>
bool Fields(IO io, R& e)
{
    return io(e.ID) && io(e.BunruiID) && io(e.Name) && io(e.RsvL1) && io(e.RsvL2) && io(e.RsvL3);
}

template <class IO, IsRec<VolumeRec> R>
bool Fields(IO io, R& e)
{
    return io(e.VID) && io(e.DriveType) && io(e.Serial) && io(e.Root) && io(e.Label) && io(e.IconFID) &&
           io(e.IconIndex) && io(e.IconSlot) && io(e.DiskSize) && io(e.RsvL1) && io(e.RsvL2) && io(e.Title) &&
           io(e.FileSystem) && io(e.Rsv1);
}

template <class IO, IsRec<FolderRec> R>
bool Fields(IO io, R& e)
{
    return io(e.DID) && io(e.VID) && io(e.Path) && io.Raw(e.Rsv) && io(e.Rsv1) && io(e.Rsv2) && io(e.Rsv3);
}

template <class IO, IsRec<AlbumRec> R>
bool Fields(IO io, R& e)
{
    return io(e.AID) && io.Counted(e.nDID, e.DIDs) && io(e.Name) && io(e.Color) && io(e.Flags) &&
           io(e.SearchMode) && io.Raw(e.Rsv) && io(e.OpenText) && io(e.Rsv1) && io(e.Rsv2);
}

// Written from this list; read by ReadFileRecs below, which takes the fields from the bytes.
template <class IO, IsRec<FileRec> R>
bool Fields(IO io, R& e)
{
    return io(e.FID) && io(e.DID) && io(e.FileName) && io(e.FileSize) && io(e.FileDate) && io(e.RegDate) &&
           io(e.UpdDate) && io(e.UseDate) && io(e.Pmd) && io(e.Reserved1) && io(e.Reserved2) && io(e.Reserved3);
}

template <class IO, IsRec<FileInfoRec> R>
bool Fields(IO io, R& e)
{
    return io(e.FID) && io.Counted(e.KeyCount, e.KeyIDs) && io(e.FileMemo) && io(e.Reserved1) && io(e.Reserved2) &&
           io(e.FileTitle) && io(e.Rsv1);
}

template <class IO, IsRec<FileExRec> R>
bool Fields(IO io, R& e)
{
    return Each(io, e.Longs) && Each(io, e.Texts) && Each(io, e.LongArrays) && Each(io, e.TextArrays);
}

// The magic and the stamp in front of every catalogue file.
template <class IO, class R>
bool HeadFields(IO io, R& rec)
{
    return io.Raw(rec.Magic) && io.Raw(rec.Stamp);
}

// The seven tables of the main record, in its old form and its new.
template <class IO, class R>
bool TableFields(IO io, R& rec)
{
    return io(rec.PicTypes) && io(rec.Programs) && io(rec.Bunruis) && io(rec.KeyWords) && io(rec.Volumes) &&
           io(rec.Folders) && io(rec.Albums);
}

template <class IO, IsRec<DataBaseRec> R>
bool Fields(IO io, R& rec)
{
    return HeadFields(io, rec) && Each(io, rec.Reserved) && io(rec.FolderListPos) && Each(io, rec.RsvTexts) &&
           TableFields(io, rec);
}

template <class IO, IsRec<OldDataBaseRec> R>
bool Fields(IO io, R& rec)
{
    return HeadFields(io, rec) && TableFields(io, rec);
}

// The five side records: magic, stamp, one table.
template <class IO, class R>
bool SideFields(IO io, R& rec)
{
    return HeadFields(io, rec) && io(rec.Data);
}

// ---- writing -------------------------------------------------------------------------

void Write(RecordWriter& w, const std::string& s) { w.Put(s); }

template <class T>
void Write(RecordWriter& w, const DynArray<T>& a);
template <class T>
void Write(RecordWriter& w, const Table<T>& t);
template <class Rec>
void Write(RecordWriter& w, const Rec& r);

// Puts the fields of a list. Every field is put (a sink that fails is seen at Flush).
struct FieldWriter {
    RecordWriter& w;

    template <class T>
    bool operator()(const T& v)
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) w.Put(v);
        else Write(w, v);
        return true;
    }
    template <class T>
    bool Counted(int32_t count, const DynArray<T>& a)
    {
        w.Put(count);
        Write(w, a);
        return true;
    }
    template <class T, size_t N>
    bool Raw(const std::array<T, N>& bytes)
    {
        w.Raw(bytes.data(), sizeof bytes);
        return true;
    }
};

// A record from its field list.
template <class Rec>
void Write(RecordWriter& w, const Rec& r)
{
    Fields(FieldWriter{w}, r);
}

void Write(RecordWriter& w, const SumnailRec& r) { w.Raw(&r, sizeof r); }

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
    FieldWriter{w}.Counted(t.Count, t.Recs);
}

template <class T>
size_t MinTableBytes(const Table<T>& t);

template <class T>
void WriteSide(RecordWriter& w, const SideDBRec<T>& r)
{
    // One allocation in place of a run of doublings: the elements' fixed parts, then texts.
    if (!w.Streaming()) w.Bytes.reserve(w.Bytes.size() + 22 + MinTableBytes(r.Data) * 5 / 4);
    SideFields(FieldWriter{w}, r);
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

template <class T>
bool Read(RecordReader& r, Table<T>& t);
template <class Rec>
bool Read(RecordReader& r, Rec& e);

// Gets the fields of a list, up to the first one that cannot be read; a count of valid
// entries is checked against the array it counts.
struct FieldReader {
    RecordReader& r;

    template <class T>
    bool operator()(T& v)
    {
        if constexpr (std::is_arithmetic_v<T>) return r.Get(v);
        else return Read(r, v);
    }
    template <class T>
    bool Counted(int32_t& count, DynArray<T>& a)
    {
        return r.Get(count) && Read(r, a) && CountFits(count, a.Size());
    }
    template <class T, size_t N>
    bool Raw(std::array<T, N>& bytes)
    {
        return r.Raw(bytes.data(), sizeof bytes);
    }
};

// A record from its field list.
template <class Rec>
bool Read(RecordReader& r, Rec& e)
{
    return Fields(FieldReader{r}, e);
}

// A file element's bytes: FID, DID, the name's count, the name and 52 bytes of fixed fields.
constexpr size_t kFileHead = 10;
constexpr size_t kFileTail = 52;

// The fields of one file element from its bytes at p, whose name takes n bytes.
[[gnu::always_inline]] inline void SetFileRec(FileRec& e, const char* p, size_t n)
{
    std::memcpy(&e.FID, p, 4);
    std::memcpy(&e.DID, p + 4, 4);
    p += kFileHead;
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
}

// The file table's elements, the bulk of a large catalogue: every element that lies whole in
// the reader's window is read with a local pointer, so that the position is not stored and
// loaded again for each one. The window always holds the longest element when it is there.
static_assert(kFileHead + 65535 + kFileTail <= RecordReader::kMaxTake);
bool ReadFileRecs(RecordReader& r, std::vector<FileRec>& items, size_t count)
{
    const FileRec blank{};
    while (items.size() < count) {
        const std::string_view window = r.Window(RecordReader::kMaxTake);
        const char* p = window.data();
        const char* const end = p + window.size();
        size_t left = count - items.size();
        while (left > 0 && static_cast<size_t>(end - p) >= kFileHead) {
            uint16_t n;
            std::memcpy(&n, p + 8, 2);
            if (static_cast<size_t>(end - p) < kFileHead + n + kFileTail) break;
            SetFileRec(items.emplace_back(blank), p, n);
            p += kFileHead + n + kFileTail;
            --left;
        }
        if (p == window.data()) return false; // the input ends inside an element
        r.Skip(static_cast<size_t>(p - window.data()));
    }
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
        std::vector<T> items;
        items.reserve(static_cast<size_t>(count));
        if constexpr (std::is_same_v<T, FileRec>) {
            if (!ReadFileRecs(r, items, static_cast<size_t>(count))) return false;
        } else {
            const T blank{};
            for (int32_t i = 0; i < count; ++i)
                if (!Read(r, items.emplace_back(blank))) return false;
        }
        a.Sized = true;
        a.Items = std::move(items);
        return true;
    }
}

template <class T>
bool Read(RecordReader& r, Table<T>& t)
{
    return FieldReader{r}.Counted(t.Count, t.Recs);
}

template <class T>
bool ReadSide(RecordReader& r, SideDBRec<T>& out)
{
    SideDBRec<T> rec;
    if (!SideFields(FieldReader{r}, rec)) return false;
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

void RecordReader::Fill()
{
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
}

const char* RecordReader::TakeSlow(size_t n)
{
    if (n > Left() || n > kMaxTake || !source_) return nullptr;
    Fill();
    if (Avail() < n) return nullptr;
    const char* at = p_;
    p_ += n;
    return at;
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
    Write(w, rec);
}

void Encode(RecordWriter& w, const OldDataBaseRec& rec) { Write(w, rec); }

void Encode(RecordWriter& w, const SumnailDBRec& rec) { WriteSide(w, rec); }
void Encode(RecordWriter& w, const FileDBRec& rec) { WriteSide(w, rec); }
void Encode(RecordWriter& w, const FileInfoDBRec& rec) { WriteSide(w, rec); }
void Encode(RecordWriter& w, const FileExDBRec& rec) { WriteSide(w, rec); }
void Encode(RecordWriter& w, const PicInfoDBRec& rec) { WriteSide(w, rec); }

bool Decode(RecordReader& r, DataBaseRec& out) { return ReadWhole(r, out); }
bool Decode(RecordReader& r, OldDataBaseRec& out) { return ReadWhole(r, out); }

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
