// libFuzzer target for the thumbnail store's reader: a record and a data file of any bytes.
// Reading must give the record's RawSize bytes or -1, never read past the file or allocate
// without bound, and the picture made of the bytes must be a picture or 0.
//
// Input: coding (1 byte), RawSize, Offset, StoredSize (each 4 bytes, little-endian), width and
// height of the thumbnail's picture (1 byte each), then the data file's bytes.
#include "Dib.h"
#include "DriveTable.h"
#include "FuzzSupport.h"
#include "HostFile.h"
#include "modDataBase.h"
#include "modSumCtrl.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int32_t Le32(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24); }

const std::string& Folder()
{
    static const std::string folder = [] {
        const std::string host = kavrel_fuzz::Scratch("sumnail", "data");
        platform::host::MakeFolders(host);
        DataBasePath = platform::WinPath(host) + "\\";
        InitSumnailDB(SumnailDB);
        return host;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 15) return 0;
    const std::string& folder = Folder();
    SumnailRec rec{};
    rec.SID = 0;
    rec.FileNo = 0;
    rec.SrcForm = 2;
    // Codings 0 to 3 and a few outside them.
    rec.Coding = static_cast<int8_t>(data[0]) % 6;
    rec.RawSize = Le32(data + 1);
    rec.Offset = Le32(data + 5);
    rec.StoredSize = Le32(data + 9);
    // Keep the fuzzer on the checks rather than on megabyte buffers of valid sizes.
    if (rec.RawSize > (1 << 16)) rec.RawSize &= 0xFFFF;
    const int32_t width = data[13] % 100 + 1, height = data[14] % 100 + 1;
    // A plain rewrite of the data file: the atomic writer's syncs would slow the fuzzer down a
    // hundredfold and add nothing to what the reader sees.
    FILE* f = std::fopen((folder + "/" + SumnailFileName(0)).c_str(), "wb");
    if (!f) std::abort();
    if (size > 15 && std::fwrite(data + 15, 1, size - 15, f) != size - 15) std::abort();
    std::fclose(f);

    std::vector<uint8_t> bytes;
    const int32_t r = ReadSumnailData(rec, bytes);
    if (r != 0 && r != -1) std::abort();
    if (r == 0 && static_cast<int64_t>(bytes.size()) != rec.RawSize) std::abort();
    if (r == 0) {
        int32_t w = 0, h = 0;
        const DibHandle dib = SumnailBytesToDib(bytes, width, height, w, h);
        if (dib) {
            BitmapInfoHeader hdr;
            std::memcpy(&hdr, reinterpret_cast<const void*>(dib), sizeof hdr);
            if (hdr.biBitCount != 24 || hdr.biWidth != w || hdr.biHeight != h) std::abort();
            PicIO_DibFree(dib);
        }
    }
    return 0;
}
