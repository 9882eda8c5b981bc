// The six catalogue file readers on untrusted bytes. The first byte picks the reader and the
// size of the pieces in which the file is also read as a stream; the rest is the file. Reading
// from memory and in pieces must agree, and a record that reads must write and read back to
// the same bytes.
#include "RecordCodec.h"
#include "modDataBase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

RecordReader Pieces(std::string_view file, size_t piece, size_t& pos)
{
    return RecordReader(
        [file, piece, &pos](char* out, size_t n) -> size_t {
            const size_t k = std::min({n, piece, file.size() - pos});
            std::memcpy(out, file.data() + pos, k);
            pos += k;
            return k;
        },
        file.size());
}

template <class Rec>
void Check(std::string_view file, size_t piece)
{
    Rec rec;
    const bool ok = DecodeRecord(file, rec);
    size_t pos = 0;
    RecordReader stream = Pieces(file, piece, pos);
    Rec streamed;
    if (Decode(stream, streamed) != ok) std::abort();
    if (!ok) return;
    // Compared by their bytes: a date may be a NaN, which equals nothing.
    if (EncodeRecord(streamed) != EncodeRecord(rec)) std::abort();
    const std::string once = EncodeRecord(rec);
    Rec back;
    if (!DecodeRecord(once, back) || EncodeRecord(back) != once) std::abort();
}

void CheckMain(std::string_view file, size_t piece)
{
    DataBaseRec rec;
    if (!DecodeMainFile(file, rec)) return;
    size_t pos = 0;
    RecordReader stream = Pieces(file, piece, pos);
    const std::string once = EncodeRecord(rec);
    // Written, it is the current layout, whatever stamp it carries.
    DataBaseRec back;
    if (!DecodeRecord(once, back) || EncodeRecord(back) != once) std::abort();
    // The stream reader agrees on whichever layout the stamp names.
    const char* head = stream.Peek(8);
    if (!head) std::abort();
    if (file[4] == 0 && static_cast<uint8_t>(file[5]) <= 1 && static_cast<uint8_t>(file[6]) <= 4) {
        OldDataBaseRec a, b;
        if (!DecodeRecord(file, a) || !Decode(stream, b) || EncodeRecord(a) != EncodeRecord(b)) std::abort();
    } else {
        DataBaseRec b;
        if (!Decode(stream, b) || EncodeRecord(b) != once) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t piece = 1 + (data[0] / 6) % 41;
    switch (data[0] % 6) {
    case 0: CheckMain(file, piece); break;
    case 1: Check<SumnailDBRec>(file, piece); break;
    case 2: Check<FileDBRec>(file, piece); break;
    case 3: Check<FileInfoDBRec>(file, piece); break;
    case 4: Check<FileExDBRec>(file, piece); break;
    case 5: Check<PicInfoDBRec>(file, piece); break;
    }
    return 0;
}
