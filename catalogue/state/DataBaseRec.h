// The catalogue's records as they live in memory: the main record with its seven tables, the
// five side records and the elements of every table. Fields keep the order in which they are
// stored; texts are UTF-8 and become catalogue text-field bytes only in the record codec.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A dynamic array with lower bound 0. An array that was never sized is not the same as one
// sized 0..0: the first is stored as a bare dimension count 0, the second holds one element.
template <class T>
struct DynArray {
    bool Sized = false;
    std::vector<T> Items;

    // Sizes the array 0..n-1 with n fresh (zero-filled) elements.
    void ReDim(size_t n)
    {
        Sized = true;
        Items.assign(n, T{});
    }
    // Back to never sized.
    void Erase()
    {
        Sized = false;
        Items.clear();
    }
    size_t Size() const { return Items.size(); }
    T& operator[](size_t i) { return Items[i]; }
    const T& operator[](size_t i) const { return Items[i]; }
    bool operator==(const DynArray&) const = default;
};

// A catalogue table: the number of slots in use (free slots among them have a negative ID)
// and the array, which holds at least one spare slot beyond the count.
template <class T>
struct Table {
    int32_t Count = 0;
    DynArray<T> Recs;

    // A table as a new catalogue makes it: count 0, array 0..0.
    void Clear()
    {
        Count = 0;
        Recs.ReDim(1);
    }
    bool operator==(const Table&) const = default;
};

using Magic4 = std::array<char, 4>;
using Stamp4 = std::array<uint8_t, 4>;

// One picture type (file type) of the main record.
struct PicTypeRec {
    int32_t ID = 0;
    int32_t SpiFlg = 0;
    std::string SpiFile;
    int32_t EnableFlg = 0;
    std::string TypeName;
    int32_t StdProg = 0;
    int32_t nNoProg = 0;
    DynArray<int32_t> NoProgs;
    int32_t nSfx = 0;
    DynArray<std::string> SfxList;
    std::string Rsv1, Rsv2, Rsv3;
    int16_t RsvI1 = 0, RsvI2 = 0, RsvI3 = 0;
    uint8_t RsvChar = 0; // one-character text: one code-page byte, 0 when never set
    int32_t RsvL1 = 0, RsvL2 = 0, RsvL3 = 0;
    bool operator==(const PicTypeRec&) const = default;
};

// One program that opens pictures.
struct ProgramRec {
    int32_t ID = 0;
    std::string ProgPath;
    std::string ProgTitle;
    int32_t WinStyle = 0;
    int32_t LongFlg = 0;
    std::string Rsv1, Rsv2, Rsv3;
    int32_t RsvL1 = 0, RsvL2 = 0, RsvL3 = 0;
    bool operator==(const ProgramRec&) const = default;
};

// One keyword class.
struct BunruiRec {
    int32_t ID = 0;
    std::string Name;
    std::string Rsv1, Rsv2, Rsv3;
    int32_t RsvL1 = 0, RsvL2 = 0, RsvL3 = 0;
    bool operator==(const BunruiRec&) const = default;
};

// One keyword.
struct KeyWordRec {
    int32_t ID = 0;
    int32_t BunruiID = 0;
    std::string Name;
    int32_t RsvL1 = 0, RsvL2 = 0, RsvL3 = 0;
    bool operator==(const KeyWordRec&) const = default;
};

// One volume (disk, share or medium) that holds registered folders.
struct VolumeRec {
    int32_t VID = 0;
    int32_t DriveType = 0;
    int32_t Serial = 0;
    std::string Root;
    std::string Label;
    int32_t IconFID = 0;
    int32_t IconIndex = 0;
    int32_t IconSlot = 0;
    int64_t DiskSize = 0; // currency: bytes x 10000
    int32_t RsvL1 = 0, RsvL2 = 0;
    std::string Title;
    std::string FileSystem;
    std::string Rsv1;
    bool operator==(const VolumeRec&) const = default;
};

// One registered folder, its path below the volume root.
struct FolderRec {
    int32_t DID = 0;
    int32_t VID = 0;
    std::string Path;
    std::array<uint8_t, 20> Rsv{};
    std::string Rsv1, Rsv2, Rsv3;
    bool operator==(const FolderRec&) const = default;
};

// One album: a named, coloured list of folders.
struct AlbumRec {
    int32_t AID = 0;
    int32_t nDID = 0;
    DynArray<int32_t> DIDs;
    std::string Name;
    int32_t Color = 0;
    int32_t Flags = 0;
    int32_t SearchMode = 0;
    std::array<uint8_t, 16> Rsv{};
    std::string OpenText;
    std::string Rsv1, Rsv2;
    bool operator==(const AlbumRec&) const = default;
};

// One thumbnail index entry; ten 32-bit integers.
struct SumnailRec {
    int32_t SID = 0;
    int32_t FileNo = 0;
    int32_t SrcForm = 0;
    int32_t Coding = 0;
    int32_t RawSize = 0;
    int32_t Offset = 0;
    int32_t StoredSize = 0;
    int32_t Reserved1 = 0, Reserved2 = 0, Reserved3 = 0;
    bool operator==(const SumnailRec&) const = default;
};

// One picture file the catalogue knows.
struct FileRec {
    int32_t FID = 0;
    int32_t DID = 0;
    std::string FileName;
    int32_t FileSize = 0;
    double FileDate = 0;
    double RegDate = 0;
    double UpdDate = 0;
    double UseDate = 0;
    int32_t Pmd = 0;
    int32_t Reserved1 = 0, Reserved2 = 0, Reserved3 = 0;
    bool operator==(const FileRec&) const = default;
};

// What the user added to a file: keywords, memo, title.
struct FileInfoRec {
    int32_t FID = 0;
    int32_t KeyCount = 0;
    DynArray<int32_t> KeyIDs;
    std::string FileMemo;
    int32_t Reserved1 = 0, Reserved2 = 0;
    std::string FileTitle;
    std::string Rsv1;
    bool operator==(const FileInfoRec&) const = default;
};

// Reserved table element; no operation ever fills one.
struct FileExRec {
    std::array<int32_t, 4> Longs{};
    std::array<std::string, 3> Texts;
    std::array<DynArray<int32_t>, 3> LongArrays;
    std::array<DynArray<std::string>, 3> TextArrays;
    bool operator==(const FileExRec&) const = default;
};

// Picture information of one file; fifteen 32-bit integers.
struct PicInfoRec {
    int32_t FID = 0;
    int32_t PicTypeNo = 0;
    int32_t AvgLevel = 0;
    int32_t AvgRed = 0;
    int32_t AvgGreen = 0;
    int32_t AvgBlue = 0;
    int32_t MaxLevel = 0;
    int32_t MinLevel = 0;
    int32_t PicWidth = 0;
    int32_t PicHeight = 0;
    int32_t PicBits = 0;
    int32_t SID = 0;
    int32_t Reserved1 = 0, Reserved2 = 0, Reserved3 = 0;
    bool operator==(const PicInfoRec&) const = default;
};

// The whole of "Kavrel.dat".
struct DataBaseRec {
    Magic4 Magic{};
    Stamp4 Stamp{};
    std::array<int32_t, 8> Reserved{};
    std::string FolderListPos; // the folder tree's own text; the catalogue only carries it
    std::array<std::string, 7> RsvTexts;
    Table<PicTypeRec> PicTypes;
    Table<ProgramRec> Programs;
    Table<BunruiRec> Bunruis;
    Table<KeyWordRec> KeyWords;
    Table<VolumeRec> Volumes;
    Table<FolderRec> Folders;
    Table<AlbumRec> Albums;
    bool operator==(const DataBaseRec&) const = default;
};

// "Kavrel.dat" as older versions wrote it: no reserved fields and no folder-tree text.
struct OldDataBaseRec {
    Magic4 Magic{};
    Stamp4 Stamp{};
    Table<PicTypeRec> PicTypes;
    Table<ProgramRec> Programs;
    Table<BunruiRec> Bunruis;
    Table<KeyWordRec> KeyWords;
    Table<VolumeRec> Volumes;
    Table<FolderRec> Folders;
    Table<AlbumRec> Albums;
    bool operator==(const OldDataBaseRec&) const = default;
};

// The five side records share one shape: magic, stamp, one table.
template <class T>
struct SideDBRec {
    Magic4 Magic{};
    Stamp4 Stamp{};
    Table<T> Data;
    bool operator==(const SideDBRec&) const = default;
};

using SumnailDBRec = SideDBRec<SumnailRec>;   // "KavrelS.dat"
using FileDBRec = SideDBRec<FileRec>;         // "KavrelF.dat"
using FileInfoDBRec = SideDBRec<FileInfoRec>; // "KavrelI.dat"
using FileExDBRec = SideDBRec<FileExRec>;     // "KavrelX.dat"
using PicInfoDBRec = SideDBRec<PicInfoRec>;   // "KavrelP.dat"
