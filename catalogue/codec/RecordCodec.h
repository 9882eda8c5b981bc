// The byte form of the catalogue records: fields in order, no padding, integers little-endian;
// a text as a 16-bit byte count and its catalogue text-field bytes; a dynamic array as a 16-bit
// dimension count (0 for an array never sized) and, for one dimension, a 32-bit element count,
// a 32-bit lower bound 0 and the elements. A table is a 32-bit count and its array.
//
// The reader trusts nothing: every count is checked against the bytes that are really left
// before anything is allocated, and a decode that fails leaves the target record as it was.
#pragma once

#include "DataBaseRec.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The longest text field the writer stores, in bytes. The count is read unsigned (a file may
// hold up to 65,535 bytes in a text), but we never write more than a signed 16-bit count
// holds, so every reader of the format, signed or not, reads our files.
constexpr size_t kMaxTextFieldBytes = 32767;

// Where the writer reports what it had to change (a text cut to kMaxTextFieldBytes).
// Without a hook the reports are dropped. Returns the previous hook.
using RecordWarningHook = std::function<void(const std::string& message)>;
RecordWarningHook SetRecordWarningHook(RecordWarningHook hook);

// The bytes stored for one text, count included: CP932 when every character has a CP932 form,
// else EF BB BF + UTF-8; cut at a character boundary to kMaxTextFieldBytes (and reported).
std::string EncodeTextField(std::string_view utf8);

// Collects the bytes of records. Without a sink every byte stays in Bytes; with one, Bytes is
// handed to the sink whenever it passes the chunk size, so a large catalogue never needs its
// whole byte form in memory. A sink that fails stops all further output (Failed()).
class RecordWriter {
public:
    using Sink = std::function<bool(const char* data, size_t size)>;

    RecordWriter() = default;
    RecordWriter(Sink sink, size_t chunk) : sink_(std::move(sink)), chunk_(chunk) { Bytes.reserve(chunk + 70000); }

    std::string Bytes;

    void Put(uint8_t v) { Raw(&v, 1); }
    void Put(int16_t v) { Raw(&v, 2); }
    void Put(int32_t v) { Raw(&v, 4); }
    void Put(int64_t v) { Raw(&v, 8); }
    void Put(double v) { Raw(&v, 8); }
    void Put(std::string_view text);
    void Put(const std::string& text) { Put(std::string_view(text)); }
    void Raw(const void* p, size_t n)
    {
        Bytes.append(static_cast<const char*>(p), n);
        if (sink_ && Bytes.size() >= chunk_) Drain();
    }
    // Hands what is collected to the sink; false once the sink has failed.
    bool Flush();
    bool Failed() const { return failed_; }
    bool Streaming() const { return static_cast<bool>(sink_); }

private:
    void Drain();

    Sink sink_;
    size_t chunk_ = 0;
    bool failed_ = false;
};

// Reads record bytes from memory, or from a source read in pieces through a small buffer.
// Left() is always the number of bytes that remain of the whole input, so every count can be
// checked against it before anything is allocated.
class RecordReader {
public:
    // Reads up to `size` bytes into `data`; returns how many (0 at the end or on an error).
    using Source = std::function<size_t(char* data, size_t size)>;

    explicit RecordReader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    RecordReader(Source source, uint64_t total);

    bool Get(uint8_t& v) { return Raw(&v, 1); }
    bool Get(int16_t& v) { return Raw(&v, 2); }
    bool Get(int32_t& v) { return Raw(&v, 4); }
    bool Get(int64_t& v) { return Raw(&v, 8); }
    bool Get(double& v) { return Raw(&v, 8); }
    bool Get(std::string& text);
    // Raw and Take stay inline even in long chains of fields: out of line, a fixed-size copy
    // becomes a call to memcpy.
    [[gnu::always_inline]] bool Raw(void* out, size_t n)
    {
        if (n <= Avail()) {
            if (n) std::memcpy(out, p_, n);
            p_ += n;
            return true;
        }
        return RawSlow(out, n);
    }
    // The next n bytes (n at most kMaxTake), or nullptr when fewer are left.
    [[gnu::always_inline]] const char* Take(size_t n)
    {
        if (n <= Avail()) {
            const char* at = p_;
            p_ += n;
            return at;
        }
        return TakeSlow(n);
    }
    // The next n bytes (n at most kMaxTake) without moving past them; nullptr when fewer are left.
    const char* Peek(size_t n)
    {
        const char* at = Take(n);
        if (at) p_ = at;
        return at;
    }
    uint64_t Left() const { return Avail() + unread_; }

    // The bytes in memory from the position on: at least n of them (n at most kMaxTake), or all
    // that are left when fewer are. A loop over many small records reads them from here with
    // its own pointer and then moves past what it used (Skip), instead of asking for each field.
    std::string_view Window(size_t n)
    {
        if (Avail() < n && unread_ > 0) Fill();
        return {p_, Avail()};
    }
    // Moves past n bytes of the window (n at most its size).
    void Skip(size_t n) { p_ += n; }

    // Room for the longest text with its count and the fixed fields around it, so that a
    // record's text and its neighbours can be taken in one piece.
    static constexpr size_t kMaxTake = 65536 + 256;

private:
    // Only p_ moves while bytes are taken from memory; the rest changes when the buffer refills.
    size_t Avail() const { return static_cast<size_t>(end_ - p_); }
    bool RawSlow(void* out, size_t n);
    const char* TakeSlow(size_t n);
    // Keeps the unread bytes and fills the buffer behind them as far as the input goes.
    void Fill();

    const char* p_;
    const char* end_;      // end of the bytes in memory
    uint64_t unread_ = 0;  // bytes of the input not yet read from the source
    Source source_;
    std::unique_ptr<char[]> buffer_;
};

// Whole records. Encode appends to the writer; Decode reads from the reader's position and
// changes `out` only when the whole record was read.
void Encode(RecordWriter& w, const DataBaseRec& rec);
void Encode(RecordWriter& w, const OldDataBaseRec& rec);
void Encode(RecordWriter& w, const SumnailDBRec& rec);
void Encode(RecordWriter& w, const FileDBRec& rec);
void Encode(RecordWriter& w, const FileInfoDBRec& rec);
void Encode(RecordWriter& w, const FileExDBRec& rec);
void Encode(RecordWriter& w, const PicInfoDBRec& rec);

bool Decode(RecordReader& r, DataBaseRec& out);
bool Decode(RecordReader& r, OldDataBaseRec& out);
bool Decode(RecordReader& r, SumnailDBRec& out);
bool Decode(RecordReader& r, FileDBRec& out);
bool Decode(RecordReader& r, FileInfoDBRec& out);
bool Decode(RecordReader& r, FileExDBRec& out);
bool Decode(RecordReader& r, PicInfoDBRec& out);

// Element records and arrays, for callers that store single elements (and for tests).
void Encode(RecordWriter& w, const PicTypeRec& rec);
void Encode(RecordWriter& w, const ProgramRec& rec);
void Encode(RecordWriter& w, const BunruiRec& rec);
void Encode(RecordWriter& w, const KeyWordRec& rec);
void Encode(RecordWriter& w, const VolumeRec& rec);
void Encode(RecordWriter& w, const FolderRec& rec);
void Encode(RecordWriter& w, const AlbumRec& rec);
void Encode(RecordWriter& w, const SumnailRec& rec);
void Encode(RecordWriter& w, const FileRec& rec);
void Encode(RecordWriter& w, const FileInfoRec& rec);
void Encode(RecordWriter& w, const FileExRec& rec);
void Encode(RecordWriter& w, const PicInfoRec& rec);
void Encode(RecordWriter& w, const DynArray<int32_t>& a);
void Encode(RecordWriter& w, const DynArray<std::string>& a);

bool Decode(RecordReader& r, DynArray<int32_t>& out);
bool Decode(RecordReader& r, DynArray<std::string>& out);

// The whole byte form of a record, and its reading from a whole file's bytes (bytes after the
// record are ignored).
template <class Rec>
std::string EncodeRecord(const Rec& rec)
{
    RecordWriter w;
    Encode(w, rec);
    return std::move(w.Bytes);
}
template <class Rec>
bool DecodeRecord(std::string_view bytes, Rec& out)
{
    RecordReader r(bytes);
    return Decode(r, out);
}
