// libFuzzer target for the picture comparator: two stored thumbnails of any bytes, their
// pictures' sizes and averages, tolerances and a mirror mode. The comparison must give 0, 1 or
// -1 and never read outside the bytes the thumbnail store handed out.
//
// Input: reference width, height, candidate width, height (1 byte each, 0 to 255), three
// tolerances (1 byte each: 255 for -1, else 40 + value mod 70), the mirror mode (1 byte, mod 4),
// the reference block's length (2 bytes, little-endian), then the reference block and the
// candidate block. Averages come from the first bytes of each block.
#include "DriveTable.h"
#include "FuzzSupport.h"
#include "HostFile.h"
#include "modDataBase.h"
#include "modPicCompare.h"
#include "modSumCtrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        const std::string host = kavrel_fuzz::Scratch("piccompare", "data");
        platform::host::MakeFolders(host);
        DataBasePath = platform::WinPath(host) + "\\";
        return host;
    }();
    return folder;
}

SumnailRec Record(int32_t SID, int32_t offset, int32_t size)
{
    SumnailRec r{};
    r.SID = SID;
    r.FileNo = 0;
    r.SrcForm = 2;
    r.Coding = 0;
    r.RawSize = size;
    r.StoredSize = size;
    r.Offset = offset;
    return r;
}

PicInfoRec Info(int32_t SID, int32_t w, int32_t h, const uint8_t* block, size_t n)
{
    PicInfoRec r{};
    r.PicWidth = w;
    r.PicHeight = h;
    r.SID = SID;
    r.AvgRed = n > 0 ? block[0] * 40 : 0;
    r.AvgGreen = n > 1 ? block[1] * 40 : 0;
    r.AvgBlue = n > 2 ? block[2] * 40 : 0;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10) return 0;
    const std::string& folder = Folder();
    const int32_t rw = data[0], rh = data[1], cw = data[2], ch = data[3];
    PicTolerances tol{};
    for (int i = 0; i < 3; ++i) tol[static_cast<size_t>(i)] = data[4 + i] == 255 ? -1 : 40 + data[4 + i] % 70;
    const int32_t mode = data[7] % 4;
    const size_t body = size - 10;
    const size_t refLen = std::min<size_t>(body, data[8] | data[9] << 8);
    const size_t candLen = body - refLen;
    const uint8_t* ref = data + 10;
    const uint8_t* cand = ref + refLen;

    FILE* f = std::fopen((folder + "/" + SumnailFileName(0)).c_str(), "wb");
    if (!f) std::abort();
    if (body && std::fwrite(ref, 1, body, f) != body) std::abort();
    std::fclose(f);

    InitSumnailDB(SumnailDB);
    Table<SumnailRec>& t = SumnailDB.Data;
    t.Recs.ReDim(3);
    t.Recs[0] = Record(1, 0, static_cast<int32_t>(refLen));
    t.Recs[1] = Record(2, static_cast<int32_t>(refLen), static_cast<int32_t>(candLen));
    t.Recs[2].SID = -1;
    t.Count = 2;
    ResetSumnailStore();
    ClearRefPicCache();

    const int32_t r = ComparePicture(Info(1, rw, rh, ref, refLen), Info(2, cw, ch, cand, candLen), tol, mode);
    if (r < -1 || r > 1) std::abort();
    // A second candidate against the cached reference.
    const int32_t again = ComparePicture(Info(1, rw, rh, ref, refLen), Info(2, cw, ch, cand, candLen), tol, mode);
    if (again != r) std::abort();
    return 0;
}
