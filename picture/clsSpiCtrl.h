// The Susie plug-in manager: finds the import plug-ins once, keeps their patterns and format
// names, and reads picture information and pictures through them. Plug-ins are reached only
// through the image library's bridge, which loads a plug-in by its full path for each call and
// unloads it again; the working folder is never changed.
#pragma once

#include "KavrelApi.h"

#include <cstdint>
#include <string>
#include <vector>

class PictureBox;

// One listed plug-in.
struct SpiRec {
    std::string SpiFile;               // file name without folder, upper case ("IFJPEG.SPI")
    std::string SpiVer;                // information 0, the interface version ("00IN")
    std::string SpiDesc;               // information 1, "" when none
    int32_t nSfx = 0;                  // pattern and format-name pairs
    std::vector<std::string> SfxList;  // patterns, lower case; nSfx + 1 elements
    std::vector<std::string> TypeNames;// the format name of each pattern; nSfx + 1 elements
    std::string HostFile;              // the file that is called: its full host path
};

class clsSpiCtrl {
public:
    // Builds the list: the folder named by the per-user value "Path" of
    // "Software\Velhorne\Susie\Plug-in" (a Windows path, or a host path starting with "/"),
    // then the program folder; a plug-in in both is listed once, in the first pass's place, and
    // the program folder's file is the one called.
    clsSpiCtrl();
    // The same with the program folder given (a Windows path), for the editor and the tests.
    explicit clsSpiCtrl(const std::string& programFolder);

    // nSpi; fnms and infos get every SpiFile and SpiDesc (nSpi + 1 elements each).
    int32_t PluginList(std::vector<std::string>& fnms, std::vector<std::string>& infos) const;
    // The named plug-in's pattern count with its patterns in Sfxs (nSfx + 1 elements); 0 with
    // Sfxs untouched when no listed plug-in has that name (ASCII letter case ignored).
    int32_t PluginSuffix(const std::string& SpiDll, std::vector<std::string>& Sfxs) const;
    // The first listed plug-in with a pattern matching the file's name whose PicInfo succeeds,
    // with that size and depth; "" when none.
    std::string PicInfoDllNam(const std::string& fnm, int32_t& w, int32_t& h, int32_t& d) const;
    // 0 with width, height and bits per pixel when the named plug-in read the file's
    // information; -1 (outputs untouched) otherwise.
    int32_t PicInfo(const std::string& fnm, int32_t& w, int32_t& h, int32_t& d, const std::string& DllNam) const;
    // Decodes the file and shows the picture in the box at its own size: 0 drawn, -1 not.
    int32_t PicDraw(PictureBox& ToDraw, const std::string& fnm, const std::string& DllNam) const;
    // A new picture as the plug-in decoded it (its own depth and colour table); 0 on failure.
    DibHandle PicDrawDib(const std::string& fnm, const std::string& DllNam) const;

    const std::string& SpiPath() const { return SpiPath_; }
    const std::vector<SpiRec>& Spis() const { return Spis_; }
    int32_t nSpi() const { return static_cast<int32_t>(Spis_.size()); }

private:
    std::vector<std::string> SpiListOfFile(const std::string& fnm) const;
    void SpiScan(const std::string& programFolder);
    // The plug-in's texts; false when it is no import plug-in or declares no complete pair.
    static bool SpiReadInfo(const std::string& name, const std::string& hostFile, SpiRec& rec);
    const SpiRec* Find(const std::string& name) const;

    std::string SpiPath_;
    std::vector<SpiRec> Spis_;
};

// Copies what a plug-in's GetPicture returned into a new packed picture, checking the header
// against the bytes each block really holds; 0 when they fall short. Neither block is freed.
DibHandle SpiBlocksToDib(const void* info, uint64_t infoBytes, const void* bits, uint64_t bitsBytes);

// The program's one instance (made at start-up); nullptr before.
clsSpiCtrl* SpiCtrl();
// Installs the instance (the program or a test keeps it alive); returns the one replaced.
clsSpiCtrl* SetSpiCtrl(clsSpiCtrl* ctrl);
