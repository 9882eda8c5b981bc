#include "Susie.h"

#include "HostFile.h"

namespace {

// A loaded plug-in, unloaded when it goes out of scope.
class Plugin {
public:
    explicit Plugin(const char* path) : lib_(Load(path)) {}
    ~Plugin() { platform::host::UnloadLibrary(lib_); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool Loaded() const { return lib_ != nullptr; }
    template <class Fn>
    Fn* Entry(const char* name) const
    {
        return reinterpret_cast<Fn*>(platform::host::LibrarySymbol(lib_, name));
    }

private:
    // Only a full path to a regular file is loaded: a bare or relative name would have the
    // loader search its paths or the working folder, and a FIFO or device would block it.
    static void* Load(const char* path)
    {
        if (!path || path[0] != '/') return nullptr;
        platform::host::ReadFile probe;
        if (probe.Open(path) != 0) return nullptr;
        probe.Close();
        return platform::host::LoadLibrary(path);
    }

    void* lib_;
};

} // namespace

KAVREL_API int32_t SpiInfo(const char* pluginPath, int32_t infoNo, char* buf, int32_t bufLen)
{
    const Plugin plugin(pluginPath);
    if (!plugin.Loaded()) return kSpiCannotLoad;
    auto* entry = plugin.Entry<SpiGetPluginInfoFn>("GetPluginInfo");
    if (!entry) return kSpiNoEntryPoint;
    return entry(infoNo, buf, bufLen);
}

KAVREL_API int32_t SpiPicInfo(const char* pluginPath, const char* fileName, SusieInfoRec* info)
{
    const Plugin plugin(pluginPath);
    if (!plugin.Loaded()) return kSpiCannotLoad;
    auto* entry = plugin.Entry<SpiGetPictureInfoFn>("GetPictureInfo");
    if (!entry) return kSpiNoEntryPoint;
    return entry(fileName, 0, 0, info);
}

KAVREL_API int32_t SpiPicDraw(const char* pluginPath, const char* fileName, void** infoBlock, void** bitsBlock)
{
    const Plugin plugin(pluginPath);
    if (!plugin.Loaded()) return kSpiCannotLoad;
    auto* entry = plugin.Entry<SpiGetPictureFn>("GetPicture");
    if (!entry) return kSpiNoEntryPoint;
    return entry(fileName, 0, 0, infoBlock, bitsBlock, nullptr, 0);
}
