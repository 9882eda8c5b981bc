// A small catalogue with every kind of record, free and spare slots, never-sized and sized
// arrays, Japanese texts and texts that CP932 cannot hold.
#pragma once

#include "DataBaseRec.h"
#include "modDataBase.h"
#include "HexBytes.h"

#include <string>
#include <string_view>

using kavrel_test::Hex;

// Copies exactly four characters and no terminator, so s must hold at least four.
inline void SetMagic(Magic4& m, const char* s)
{
    for (int i = 0; i < 4; ++i) m[i] = s[i];
}

// The flag is set even for an empty list, which keeps a sized array without elements distinct from
// one that was never sized.
template <class T>
DynArray<T> Sized(std::initializer_list<T> items)
{
    DynArray<T> a;
    a.Sized = true;
    a.Items = items;
    return a;
}

// The count is passed apart from the records because the list may be longer: PicTypes gets a count
// of 3 with four records, so the last is a spare slot.
template <class T>
void Fill(Table<T>& t, int32_t count, std::initializer_list<T> recs)
{
    t.Count = count;
    t.Recs.Sized = true;
    t.Recs.Items = recs;
}

inline DataBaseRec SampleDataBase()
{
    DataBaseRec d;
    SetMagic(d.Magic, "KVSY");
    d.Stamp = {0, 1, 5, 0};
    // A nonzero reserved value, so that losing it would show in a comparison.
    d.Reserved[3] = 7;
    d.FolderListPos = "C1:5:OF0:2:5:12:";
    d.RsvTexts[6] = "予備";

    PicTypeRec jpg;
    jpg.ID = 2;
    jpg.EnableFlg = 1;
    jpg.TypeName = "JPEG イメージ";
    jpg.StdProg = 1;
    jpg.nNoProg = 1;
    // One entry counts and the 0 after it is spare; SfxList below follows the same pattern with
    // three suffixes and an empty fourth.
    jpg.NoProgs = Sized<int32_t>({101, 0});
    jpg.nSfx = 3;
    jpg.SfxList = Sized<std::string>({"*.jpg", "*.jpeg", "*.jpe", ""});
    jpg.RsvI2 = -1;
    jpg.RsvChar = 'x';
    PicTypeRec spi;
    spi.ID = 100;
    spi.SpiFlg = 1;
    spi.SpiFile = "IFSAMPLE.SPI";
    spi.TypeName = "Susie Plugin - IFSAMPLE.SPI";
    spi.NoProgs = Sized<int32_t>({0});
    spi.nSfx = 1;
    spi.SfxList = Sized<std::string>({"*.jp2", ""});
    PicTypeRec freeSlot;
    // A free slot has the ID -1 and still lies within Count, so code walking the table has to skip
    // it.
    freeSlot.ID = -1;
    Fill(d.PicTypes, 3, {jpg, spi, freeSlot, PicTypeRec{}});

    ProgramRec viewer{1, "", "（ビュアー）", 4, 0, "", "", "", 0, 0, 0};
    ProgramRec retouch{100, "Retouch.exe", "Kavrel レタッチ", 3, 1, "", "r2", "", 0, 5, 0};
    Fill(d.Programs, 2, {viewer, retouch, ProgramRec{}});

    Fill(d.Bunruis, 2, {BunruiRec{0, "種類", "", "", "", 0, 0, 0}, BunruiRec{1, "内容", "", "", "", 0, 0, 0}, BunruiRec{}});
    // The third keyword has the ID 6 at position 2, so an ID must be looked up and not used as an
    // index. The file infos below refer to the IDs 0 and 6.
    Fill(d.KeyWords, 3,
         {KeyWordRec{0, 0, "写真", 0, 0, 0}, KeyWordRec{-1, -1, "", 0, 0, 0}, KeyWordRec{6, 1, "建物", 0, 0, 0},
          KeyWordRec{}});

    VolumeRec vol;
    vol.VID = 0;
    vol.DriveType = 2;
    // Negative, so the serial has to keep its sign through a round trip.
    vol.Serial = -559038737;
    vol.Root = "E:";
    vol.Label = "写真ディスク";
    vol.IconFID = -1;
    // Starting from an int64_t makes the whole product 64-bit; in 32-bit int it would overflow at
    // the third factor of 1000. The result is 640,000,000,000,000.
    vol.DiskSize = int64_t{64} * 1000 * 1000 * 1000 * 10000;
    vol.Title = "旅行 café";
    vol.FileSystem = "vfat";
    Fill(d.Volumes, 1, {vol, VolumeRec{}});

    FolderRec root{0, 0, "\\", {}, "", "", ""};
    FolderRec sub{1, 0, "\\写真\\2001年\\", {}, "", "", ""};
    // The first character of this name lies outside the Basic Multilingual Plane: four bytes in
    // UTF-8, a surrogate pair in UTF-16.
    FolderRec odd{2, 0, "\\𠮷野家\\", {}, "", "", ""};
    odd.Rsv[19] = 9;
    Fill(d.Folders, 3, {root, sub, odd, FolderRec{}});

    AlbumRec album;
    album.AID = 0;
    album.nDID = 2;
    // Only the first two count, the folders 1 and 2 filled in above; the closing 0 is the spare
    // element, not folder 0.
    album.DIDs = Sized<int32_t>({1, 2, 0});
    album.Name = "アルバム";
    album.Color = 3;
    album.Flags = 1;
    album.SearchMode = 2;
    album.OpenText = "OF0:1:2:";
    Fill(d.Albums, 1, {album, AlbumRec{}});
    return d;
}

inline SumnailDBRec SampleSumnailDB()
{
    SumnailDBRec s;
    SetMagic(s.Magic, "KVSM");
    s.Stamp = {0, 1, 5, 0};
    Fill(s.Data, 2, {SumnailRec{0, 0, 2, 3, 12345, 0, 4000, 0, 0, 0}, SumnailRec{-1, 0, 2, 2, 1, 4000, 9, 0, 0, 0},
                     SumnailRec{}});
    return s;
}

inline FileDBRec SampleFileDB()
{
    FileDBRec f;
    SetMagic(f.Magic, "KVFM");
    f.Stamp = {0, 1, 5, 0};
    // The free record in the middle keeps file 2 at position 2.
    Fill(f.Data, 3,
         {FileRec{0, 1, "夏の海.jpg", 204800, 37000.5, 45000.25, 45000.25, 45001.0, 1, 0, 0, 0},
          FileRec{-1, -1, "", 0, 0, 0, 0, 0, -1, 0, 0, 0},
          FileRec{2, 2, "café.jpg", -1, 0.1, 0.2, 0.3, 0.4, 0, 0, 0, 0}, FileRec{}});
    return f;
}

inline FileInfoDBRec SampleFileInfoDB()
{
    FileInfoDBRec i;
    SetMagic(i.Magic, "KVFI");
    i.Stamp = {0, 1, 5, 0};
    FileInfoRec a;
    a.FID = 0;
    a.KeyCount = 2;
    a.KeyIDs = Sized<int32_t>({0, 6, 0});
    a.FileMemo = "海で撮った。\r\n二行目";
    a.FileTitle = "夏";
    FileInfoRec b;
    // File 2 has its info at position 1, so the positions of the two tables do not correspond; the
    // FID links them.
    b.FID = 2;
    b.KeyIDs = Sized<int32_t>({0});
    b.FileMemo = "𠮷 と café";
    Fill(i.Data, 2, {a, b, FileInfoRec{}});
    return i;
}

inline FileExDBRec SampleFileExDB()
{
    FileExDBRec x;
    SetMagic(x.Magic, "KVFX");
    x.Stamp = {0, 1, 5, 0};
    // An empty table whose array is nevertheless sized and holds one spare record.
    Fill(x.Data, 0, {FileExRec{}});
    return x;
}

inline PicInfoDBRec SamplePicInfoDB()
{
    PicInfoDBRec p;
    SetMagic(p.Magic, "KVFP");
    p.Stamp = {0, 1, 5, 0};
    Fill(p.Data, 1, {PicInfoRec{0, 2, 5000, 6000, 5000, 4000, 255, 3, 640, 480, 24, 0, 0, 0, 0}, PicInfoRec{}});
    return p;
}

// The six sample records together, in file order.
using SampleCatalogueRecs = CatalogueRecords;

inline SampleCatalogueRecs SampleCatalogue()
{
    // The order must follow the members of CatalogueRecords, since the values are assigned by
    // position.
    return {SampleDataBase(), SampleSumnailDB(), SampleFileDB(), SampleFileInfoDB(), SampleFileExDB(), SamplePicInfoDB()};
}
