#include "clsSpiCtrl.h"

#include "Dib.h"
#include "DriveTable.h"
#include "HostServices.h"
#include "LibraryBinding.h"
#include "NamePattern.h"
#include "Susie.h"
#include "modDirList.h"
#include "modPicIO.h"
#include "modRegIO3.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

clsSpiCtrl* g_spiCtrl = nullptr;

constexpr const char* kSusieKey = "Software\\Velhorne\\Susie\\Plug-in";

bool SameName(const std::string& a, const std::string& b) { return UCaseAscii(a) == UCaseAscii(b); }

// One information text of a plug-in: what precedes the first NUL of a 257-byte buffer of
// which 256 bytes are offered; "" when the call fails or writes nothing.
std::string InfoText(const std::string& hostFile, int32_t number)
{
    char buf[257];
    std::memset(buf, ' ', sizeof buf);
    buf[256] = '\0';
    int32_t rc = -1;
    try {
        rc = KAVREL(SpiInfo)(hostFile.c_str(), number, buf, 256);
    } catch (...) {
        return {};
    }
    if (rc <= 0) return {};
    buf[256] = '\0';
    return std::string(buf, std::strlen(buf));
}

// The plain files of a folder (Windows path) whose lower-cased name matches "*.spi".
std::vector<std::string> PluginFiles(const std::string& folder)
{
    std::vector<std::string> names;
    const int32_t n = ListDirFiles(folder, names);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i)
        if (LikeMatch(LCaseAscii(names[static_cast<size_t>(i)]), "*.spi")) out.push_back(names[static_cast<size_t>(i)]);
    return out;
}

std::string FolderFromStore()
{
    const RegValue v = RegReadValue(HKEY_CURRENT_USER, kSusieKey, "Path", REG_SZ, std::string());
    const auto* s = std::get_if<std::string>(&v);
    if (!s || s->empty()) return {};
    // A Linux user names the folder as a host path; the programs work with Windows paths.
    if ((*s)[0] == '/') return platform::WinPath(*s);
    return *s;
}

} // namespace

clsSpiCtrl* SpiCtrl() { return g_spiCtrl; }

clsSpiCtrl* SetSpiCtrl(clsSpiCtrl* ctrl)
{
    clsSpiCtrl* old = g_spiCtrl;
    g_spiCtrl = ctrl;
    return old;
}

clsSpiCtrl::clsSpiCtrl() : clsSpiCtrl(platform::WinPath(platform::DataHome())) {}

clsSpiCtrl::clsSpiCtrl(const std::string& programFolder) { SpiScan(programFolder); }

void clsSpiCtrl::SpiScan(const std::string& programFolder)
{
    try {
        SpiPath_ = FolderFromStore();
        if (!SpiPath_.empty() && IsDirExist(SpiPath_)) {
            for (const std::string& name : PluginFiles(SpiPath_)) {
                SpiRec rec;
                if (SpiReadInfo(name, platform::HostPath(AddBackSlash(SpiPath_) + name), rec)) Spis_.push_back(rec);
            }
        }
        if (!programFolder.empty() && IsDirExist(programFolder)) {
            for (const std::string& name : PluginFiles(programFolder)) {
                const std::string host = platform::HostPath(AddBackSlash(programFolder) + name);
                SpiRec rec;
                if (!SpiReadInfo(name, host, rec)) continue;
                auto it = std::find_if(Spis_.begin(), Spis_.end(),
                                       [&](const SpiRec& r) { return SameName(r.SpiFile, rec.SpiFile); });
                // The system's library search looks in the program folder first: the plug-in
                // keeps its place in the list, but the program folder's file is the one called.
                if (it != Spis_.end()) it->HostFile = host;
                else Spis_.push_back(rec);
            }
        }
    } catch (...) {
        SpiPath_.clear();
        Spis_.clear();
    }
}

bool clsSpiCtrl::SpiReadInfo(const std::string& name, const std::string& hostFile, SpiRec& rec)
{
    rec = SpiRec{};
    rec.SpiFile = UCaseAscii(name);
    rec.HostFile = hostFile;
    rec.SpiVer = InfoText(hostFile, 0);
    if (rec.SpiVer.size() < 3 || rec.SpiVer[2] != 'I') return false;
    rec.SpiDesc = InfoText(hostFile, 1);
    rec.SfxList.assign(1, std::string());
    rec.TypeNames.assign(1, std::string());
    for (int32_t k = 2;; k += 2) {
        rec.SfxList.resize(static_cast<size_t>(rec.nSfx) + 2);
        rec.TypeNames.resize(static_cast<size_t>(rec.nSfx) + 2);
        const std::string pattern = InfoText(hostFile, k);
        if (pattern.empty()) break;
        rec.SfxList[static_cast<size_t>(rec.nSfx)] = LCaseAscii(pattern);
        const std::string typeName = InfoText(hostFile, k + 1);
        if (typeName.empty()) {
            rec.SfxList[static_cast<size_t>(rec.nSfx)].clear();
            break;
        }
        rec.TypeNames[static_cast<size_t>(rec.nSfx)] = typeName;
        ++rec.nSfx;
        if (k > 2 * 4096) break; // a plug-in that never stops answering
    }
    rec.SfxList.resize(static_cast<size_t>(rec.nSfx) + 1);
    rec.TypeNames.resize(static_cast<size_t>(rec.nSfx) + 1);
    return rec.nSfx >= 1;
}

const SpiRec* clsSpiCtrl::Find(const std::string& name) const
{
    if (name.empty()) return nullptr;
    for (const SpiRec& r : Spis_)
        if (SameName(r.SpiFile, name)) return &r;
    return nullptr;
}

int32_t clsSpiCtrl::PluginList(std::vector<std::string>& fnms, std::vector<std::string>& infos) const
{
    std::vector<std::string> f, d;
    for (const SpiRec& r : Spis_) {
        f.push_back(r.SpiFile);
        d.push_back(r.SpiDesc);
    }
    f.emplace_back();
    d.emplace_back();
    fnms = std::move(f);
    infos = std::move(d);
    return nSpi();
}

int32_t clsSpiCtrl::PluginSuffix(const std::string& SpiDll, std::vector<std::string>& Sfxs) const
{
    const SpiRec* r = Find(SpiDll);
    if (!r) return 0;
    Sfxs = r->SfxList;
    return r->nSfx;
}

std::vector<std::string> clsSpiCtrl::SpiListOfFile(const std::string& fnm) const
{
    const std::string name = PicTypeMatchName(fnm);
    std::vector<std::string> out;
    for (const SpiRec& r : Spis_) {
        for (int32_t k = 0; k < r.nSfx; ++k)
            if (LikeMatch(name, r.SfxList[static_cast<size_t>(k)])) {
                out.push_back(r.SpiFile);
                break;
            }
    }
    return out;
}

std::string clsSpiCtrl::PicInfoDllNam(const std::string& fnm, int32_t& w, int32_t& h, int32_t& d) const
{
    for (const std::string& name : SpiListOfFile(fnm))
        if (PicInfo(fnm, w, h, d, name) == 0) return name;
    return {};
}

int32_t clsSpiCtrl::PicInfo(const std::string& fnm, int32_t& w, int32_t& h, int32_t& d, const std::string& DllNam) const
{
    const SpiRec* r = Find(DllNam);
    if (!r) return -1;
    SusieInfoRec info{};
    int32_t rc = -1;
    try {
        rc = KAVREL(SpiPicInfo)(r->HostFile.c_str(), platform::HostPath(fnm).c_str(), &info);
    } catch (...) {
        return -1;
    }
    if (rc != 0) return -1;
    w = info.width;
    h = info.height;
    d = info.colorDepth;
    return 0;
}

DibHandle SpiBlocksToDib(const void* info, uint64_t infoBytes, const void* bits, uint64_t bitsBytes)
{
    if (!info || !bits || infoBytes < 40) return 0;
    BitmapInfoHeader h;
    std::memcpy(&h, info, 40);
    const auto header = reinterpret_cast<DibHandle>(&h);
    const int64_t offset = DibBitsOffset(header);
    // The information block holds the header and every colour-table entry the total counts
    // (colours used, even beside more than 8 bits), so no size comes from a bare number.
    int64_t tableEntries = 0;
    if (h.biClrUsed > 0) tableEntries = h.biClrUsed;
    else if (h.biBitCount <= 8) tableEntries = int64_t{1} << h.biBitCount;
    if (offset < 40 || static_cast<uint64_t>(40 + 4 * tableEntries) > infoBytes) return 0;
    const int64_t rowBytes = (std::llabs(int64_t{h.biWidth}) * h.biBitCount + 31) / 32 * 4;
    const int64_t height = std::llabs(int64_t{h.biHeight});
    // Rows beyond the pixel block are refused before they are multiplied out.
    if (rowBytes <= 0 || height <= 0 || static_cast<uint64_t>(rowBytes) > bitsBytes ||
        static_cast<uint64_t>(height) > bitsBytes / static_cast<uint64_t>(rowBytes))
        return 0;
    const int64_t rows = rowBytes * height;
    // An image size the pixel block does not hold is not believed.
    if (static_cast<uint64_t>(h.biSizeImage) > bitsBytes) h.biSizeImage = static_cast<uint32_t>(rows);
    const int64_t total = DibTotalSize(header);
    if (total > INT32_MAX) return 0;
    DibHandle dib = 0;
    try {
        dib = KAVREL(PicIO_DibMalloc)(static_cast<int32_t>(total));
    } catch (...) {
        return 0;
    }
    if (!dib) return 0;
    auto* out = reinterpret_cast<uint8_t*>(dib);
    std::memset(out, 0, static_cast<size_t>(total));
    std::memcpy(out, &h, 40);
    std::memcpy(out + 40, static_cast<const uint8_t*>(info) + 40, static_cast<size_t>(offset - 40));
    // The rows follow the header and its table; what the pixel block lacks of the size the
    // header counts (a table counted beside more than 8 bits) stays zero, never read past it.
    const int64_t rest = std::min<int64_t>(total - offset, static_cast<int64_t>(bitsBytes));
    std::memcpy(out + offset, bits, static_cast<size_t>(rest));
    return dib;
}

DibHandle clsSpiCtrl::PicDrawDib(const std::string& fnm, const std::string& DllNam) const
{
    const SpiRec* r = Find(DllNam);
    if (!r) return 0;
    void* info = nullptr;
    void* bits = nullptr;
    int32_t rc = -1;
    try {
        rc = KAVREL(SpiPicDraw)(r->HostFile.c_str(), platform::HostPath(fnm).c_str(), &info, &bits);
    } catch (...) {
        rc = -1;
    }
    DibHandle dib = 0;
    if (rc == 0) dib = SpiBlocksToDib(info, SpiBlockLength(info), bits, SpiBlockLength(bits));
    // The blocks are ours whatever the plug-in answered.
    std::free(info);
    std::free(bits);
    return dib;
}

int32_t clsSpiCtrl::PicDraw(PictureBox& ToDraw, const std::string& fnm, const std::string& DllNam) const
{
    try {
        const DibHandle dib = PicDrawDib(fnm, DllNam);
        if (!dib) return -1;
        const int32_t drawn = DrawDibToPicBox(ToDraw, dib);
        KAVREL(PicIO_DibFree)(dib);
        return drawn != 0 ? 0 : -1;
    } catch (...) {
        return -1;
    }
}
