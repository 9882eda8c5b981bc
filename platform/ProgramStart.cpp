#include "ProgramStart.h"

#include "ProcessStart.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::string RunningProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string FindProgram(const std::string& command)
{
    if (command.empty()) return {};
    if (command.find('/') != std::string::npos) {
        // A relative path would depend on whatever the current folder happens to be.
        if (command.front() != '/') return {};
        // Without "." parts, doubled "/" or "..": the bytes of every name stay as they are.
        return IsExecutableFile(command) ? std::filesystem::path(command).lexically_normal().string() : std::string();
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
