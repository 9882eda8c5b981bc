#include "ProgramStart.h"

#include "ProcessStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <string_view>
#include <vector>

namespace platform {

namespace {

// An absolute path without "." parts, doubled or trailing "/", and with each ".." taking back
// the part before it; the bytes of every name stay as they are.
std::string CleanAbsolutePath(const std::string& path)
{
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const std::string_view p : parts) {
        out += '/';
        out += p;
    }
    return out.empty() ? std::string("/") : out;
}

// The folder of the running program, as the host names it.
std::string RunningProgramFolder()
{
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<size_t>(n) >= exe.size()) return {};
    exe.resize(static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

} // namespace

bool IsExecutableFile(const std::string& hostPath)
{
    if (hostPath.empty() || hostPath.find('\0') != std::string::npos) return false;
    struct stat st {};
    if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::faccessat(AT_FDCWD, hostPath.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string FindProgram(const std::string& command)
{
    if (command.empty()) return {};
    if (command.find('/') != std::string::npos) {
        // A relative path would depend on whatever the current folder happens to be.
        if (command.front() != '/') return {};
        return IsExecutableFile(command) ? CleanAbsolutePath(command) : std::string();
    }
    // The programs that ship with Kavrel sit beside it and are found first.
    if (const std::string folder = RunningProgramFolder(); !folder.empty()) {
        const std::string beside = folder + '/' + command;
        if (IsExecutableFile(beside)) return beside;
    }
    return FindOnPath(command);
}

int64_t StartProgram(const std::string& command, const std::vector<std::string>& args)
{
    const std::string program = FindProgram(command);
    if (program.empty()) return 0;
    return StartDetached(program, args);
}

} // namespace platform
