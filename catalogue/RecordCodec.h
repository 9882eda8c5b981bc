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
#include <functional>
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

class RecordWriter {
public:
    std::string Bytes;

    void Put(uint8_t v) { Bytes.push_back(static_cast<char>(v)); }
    void Put(int16_t v) { Raw(&v, 2); }
    void Put(int32_t v) { Raw(&v, 4); }
    void Put(int64_t v) { Raw(&v, 8); }
    void Put(double v) { Raw(&v, 8); }
    void Put(std::string_view text);
    void Put(const std::string& text) { Put(std::string_view(text)); }
    void Raw(const void* p, size_t n) { Bytes.append(static_cast<const char*>(p), n); }
};

class RecordReader {
public:
    explicit RecordReader(std::string_view bytes) : p_(bytes.data()), left_(bytes.size()) {}

    bool Get(uint8_t& v) { return Raw(&v, 1); }
    bool Get(int16_t& v) { return Raw(&v, 2); }
    bool Get(int32_t& v) { return Raw(&v, 4); }
    bool Get(int64_t& v) { return Raw(&v, 8); }
    bool Get(double& v) { return Raw(&v, 8); }
    bool Get(std::string& text);
    bool Raw(void* out, size_t n);
    size_t Left() const { return left_; }

private:
    const char* p_;
    size_t left_;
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
