// What the picture search tests share: thumbnails made byte by byte and stored in the real
// thumbnail store (one uncoded data file), and picture-information records whose averages
// and sizes describe them.
#pragma once

#include "CatalogueState.h"
#include "DriveTable.h"
#include "LibraryBinding.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modSumCtrl.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pictest {

using Rgb = std::array<uint8_t, 3>; // red, green, blue

// A thumbnail: w × h palette indexes, row y = 0 being the first stored row (the bottom one).
struct ThumbSpec {
    int32_t w = 64;
    int32_t h = 48;
    std::vector<Rgb> palette = std::vector<Rgb>(1, Rgb{128, 128, 128});
    std::function<uint8_t(int32_t x, int32_t y)> pixel = [](int32_t, int32_t) { return uint8_t{0}; };
};

// The thumbnail's bytes as the store hands them out: rows padded to 4 bytes, the colour count
// high byte first, then blue, green, red per colour.
inline std::vector<uint8_t> ThumbBytes(const ThumbSpec& t)
{
    const int32_t stride = (t.w + 3) / 4 * 4;
    std::vector<uint8_t> b(static_cast<size_t>(stride) * static_cast<size_t>(t.h), 0);
    for (int32_t y = 0; y < t.h; ++y)
        for (int32_t x = 0; x < t.w; ++x) b[static_cast<size_t>(y * stride + x)] = t.pixel(x, y);
    const size_t n = t.palette.size();
    b.push_back(static_cast<uint8_t>(n / 256));
    b.push_back(static_cast<uint8_t>(n % 256));
    for (const Rgb& c : t.palette) b.insert(b.end(), {c[2], c[1], c[0]});
    return b;
}

// The record's average level (0 to 10000) that stands for the byte.
inline int32_t Level(uint8_t byte) { return (byte * 10000 + 127) / 255; }

// The real thumbnail store over the test's data folder, holding only what a test puts there.
class ThumbStore {
public:
    ThumbStore()
    {
        platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
        SetDataBasePath();
        InitSumnailDB(SumnailDB);
        ResetSumnailStore();
        file_ = platform::HostPath(SumnailFilePath(0));
        std::filesystem::remove(file_);
    }
    ~ThumbStore()
    {
        InitSumnailDB(SumnailDB);
        ResetSumnailStore();
        std::error_code ec;
        std::filesystem::remove(file_, ec);
    }
    ThumbStore(const ThumbStore&) = delete;
    ThumbStore& operator=(const ThumbStore&) = delete;

    // Stores the bytes under the SID, uncoded; the index is sorted again.
    void PutBytes(int32_t SID, const std::vector<uint8_t>& bytes)
    {
        std::ofstream f(file_, std::ios::binary | std::ios::app);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        f.close();
        SumnailRec r{};
        r.SID = SID;
        r.FileNo = 0;
        r.SrcForm = 2;
        r.Coding = 0;
        r.RawSize = static_cast<int32_t>(bytes.size());
        r.StoredSize = r.RawSize;
        r.Offset = end_;
        end_ += r.RawSize;
        Table<SumnailRec>& t = SumnailDB.Data;
        const size_t pos = static_cast<size_t>(t.Count);
        t.Recs.Sized = true;
        if (pos + 1 >= t.Recs.Items.size()) t.Recs.Items.resize(pos + 101);
        t.Recs.Items[pos] = r;
        t.Count = static_cast<int32_t>(pos) + 1;
        ResetSumnailStore();
    }
    void Put(int32_t SID, const ThumbSpec& t) { PutBytes(SID, ThumbBytes(t)); }

private:
    std::string file_;
    int32_t end_ = 0;
};

// Picture information for a thumbnail of that size (a picture within 64 keeps its size), with
// the averages of the given colour and the SID.
inline PicInfoRec Info(int32_t SID, Rgb average, int32_t w = 64, int32_t h = 48, int32_t type = 2)
{
    PicInfoRec r{};
    r.PicTypeNo = type;
    r.AvgRed = Level(average[0]);
    r.AvgGreen = Level(average[1]);
    r.AvgBlue = Level(average[2]);
    r.PicWidth = w;
    r.PicHeight = h;
    r.PicBits = 24;
    r.SID = SID;
    return r;
}

// One file of the test catalogue: its record and, with Pmd 1, its picture information.
struct CatFile {
    int32_t FID = -1;
    int32_t DID = 1;
    std::string name;
    int32_t Pmd = 1;
    std::optional<PicInfoRec> info;
};

// The catalogue's file table and picture-information table hold exactly these files (in this
// slot order), with their lookup orders rebuilt.
inline void SetCatalogue(const std::vector<CatFile>& files)
{
    InitFileDB(FileDB);
    InitPicInfoDB(PicInfoDB);
    FileDB.Data.Recs.ReDim(files.size() + 1);
    FileDB.Data.Count = static_cast<int32_t>(files.size());
    std::vector<PicInfoRec> infos;
    for (size_t i = 0; i < files.size(); ++i) {
        FileRec& r = FileDB.Data.Recs[i];
        r.FID = files[i].FID;
        r.DID = files[i].DID;
        r.FileName = files[i].name;
        r.FileSize = 1000;
        r.Pmd = files[i].Pmd;
        if (files[i].info) {
            PicInfoRec p = *files[i].info;
            p.FID = files[i].FID;
            infos.push_back(p);
        }
    }
    FileDB.Data.Recs[files.size()].FID = -1;
    std::sort(infos.begin(), infos.end(), [](const PicInfoRec& a, const PicInfoRec& b) { return a.FID < b.FID; });
    PicInfoDB.Data.Recs.ReDim(infos.size() + 1);
    PicInfoDB.Data.Count = static_cast<int32_t>(infos.size());
    for (size_t i = 0; i < infos.size(); ++i) PicInfoDB.Data.Recs[i] = infos[i];
    PicInfoDB.Data.Recs[infos.size()].FID = -1;
    FL_ResetIndex();
}

// A picture file whose thumbnail (SID = FID) is a plain colour, stored in the store.
inline CatFile PlainPicture(ThumbStore& store, int32_t FID, Rgb colour, const std::string& name = "",
                            int32_t type = 2)
{
    ThumbSpec t;
    t.palette = {colour};
    store.Put(FID, t);
    return CatFile{FID, 1, name.empty() ? "p" + std::to_string(FID) + ".jpg" : name, 1, Info(FID, colour, 64, 48, type)};
}

} // namespace pictest
