#include "SaneLibrary.h"

#include "HostFile.h"
#include "SaneLibraryApi.h"

#include <map>
#include <memory>
#include <mutex>

namespace twain {

namespace {

template <class Fn>
bool Bind(void* lib, const char* name, Fn& out)
{
    out = reinterpret_cast<Fn>(platform::host::LibrarySymbol(lib, name));
    return out != nullptr;
}

// Every entry point of the library bound, or false.
bool BindAll(void* lib, SaneApi& api)
{
    return Bind(lib, "sane_init", api.init) && Bind(lib, "sane_exit", api.exit) &&
           Bind(lib, "sane_get_devices", api.getDevices) && Bind(lib, "sane_open", api.openDevice) &&
           Bind(lib, "sane_close", api.close) && Bind(lib, "sane_get_parameters", api.getParameters) &&
           Bind(lib, "sane_start", api.start) && Bind(lib, "sane_read", api.read) && Bind(lib, "sane_cancel", api.cancel);
}

} // namespace

bool ScannerLibraryThere(const std::string& file)
{
    // Nothing of it runs: no sane_init, so no backend is loaded and no thread of its starts, and
    // unloading it again leaves nothing behind.
    void* lib = platform::host::LoadLibrary(file);
    if (!lib) return false;
    SaneApi api;
    const bool complete = BindAll(lib, api);
    platform::host::UnloadLibrary(lib);
    return complete;
}

const SaneApi* LoadSaneLibrary(const std::string& file)
{
    // Each file is loaded once and kept: a device's backend may keep threads and handlers of its
    // own for the life of the process. Never destroyed: a backend's thread may still use an
    // entry point while the process ends.
    static std::mutex* const lock = new std::mutex;
    static auto* const loaded = new std::map<std::string, std::unique_ptr<SaneApi>>;
    std::lock_guard guard(*lock);
    if (const auto it = loaded->find(file); it != loaded->end()) return it->second.get();
    void* lib = platform::host::LoadLibrary(file);
    if (!lib) return nullptr;
    auto api = std::make_unique<SaneApi>();
    if (!BindAll(lib, *api)) {
        platform::host::UnloadLibrary(lib);
        return nullptr;
    }
    return loaded->emplace(file, std::move(api)).first->second.get();
}

std::string SourceInfo::ProductName() const
{
    if (vendor.empty()) return model;
    if (model.empty()) return vendor;
    return vendor + " " + model;
}

int32_t DefaultSourceIndex(const std::vector<SourceInfo>& sources, const std::string& stored)
{
    if (sources.empty()) return -1;
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].name == stored) return static_cast<int32_t>(i);
    return 0;
}

SourceManager::SourceManager(const std::string& file)
{
    api_ = LoadSaneLibrary(file);
    if (!api_) return;
    SANE_Int version = 0;
    const SANE_Status st = api_->init(&version, nullptr);
    if (st != SANE_STATUS_GOOD) {
        status_ = st;
        api_ = nullptr;
        return;
    }
    // Only the first major version of the interface is spoken here.
    if (SANE_VERSION_MAJOR(version) != 1) {
        api_->exit();
        api_ = nullptr;
        status_ = SANE_STATUS_UNSUPPORTED;
        return;
    }
    status_ = kTwainOk;
}

SourceManager::~SourceManager()
{
    if (api_) api_->exit();
}

const std::vector<SourceInfo>& SourceManager::Sources()
{
    if (listed_ || !api_) return sources_;
    listed_ = true;
    const SANE_Device** list = nullptr;
    if (api_->getDevices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return sources_;
    // The list is the library's; a device without a name cannot be opened and is left out.
    for (size_t i = 0; list[i] && i < 4096; ++i) {
        const SANE_Device* d = list[i];
        if (!d->name || !*d->name) continue;
        sources_.push_back({d->name, d->vendor ? d->vendor : "", d->model ? d->model : ""});
    }
    return sources_;
}

} // namespace twain
