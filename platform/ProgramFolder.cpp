#include "ProgramFolder.h"

#include "DriveTable.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

std::string HostProgramFolder()
{
    std::string folder = Env("KAVREL_HOME");
    if (folder.empty()) {
        const std::string data = Env("XDG_DATA_HOME");
        folder = data.empty() ? Env("HOME") + "/.local/share/kavrel" : data + "/kavrel";
    }
    // A relative setting is taken from the working folder, as the shell that set it meant.
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(folder, ec);
    if (ec) return folder;
    std::string out = abs.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string ProgramFolder() { return WinPath(HostProgramFolder()); }

} // namespace platform
