// Desktop entries and mimeapps.list files are read from folders anyone may write to: any bytes
// there must give a list of applications (or none), and any Exec line an argument list or a
// refusal, never a crash. The input is the entry; bytes after its first NUL are mimeapps.list.
#include "DesktopShell.h"
#include "ExecLine.h"
#include "ExecLineCheck.h"
#include "FuzzSupport.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

using kavrel_fuzz::OwnFolder;
using kavrel_fuzz::WriteWhole;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string& root = OwnFolder();
    std::filesystem::create_directories(root + "/data/applications");
    std::filesystem::create_directories(root + "/config");
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root + "/none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/none").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "Fuzz", 1);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view in = kavrel_fuzz::Bytes(data, size);
    const size_t nul = in.find('\0');
    const std::string_view entry = in.substr(0, nul);
    const std::string_view lists = nul == std::string_view::npos ? std::string_view() : in.substr(nul + 1);
    WriteWhole(OwnFolder() + "/data/applications/a.desktop", entry);
    WriteWhole(OwnFolder() + "/config/mimeapps.list", lists);

    for (const char* type : {"image/jpeg", "inode/directory", "x-scheme-handler/https"}) {
        const platform::TypeVerbs tv = platform::VerbsOfType(type);
        for (const auto& v : tv.verbs)
            if (v.verb.empty()) std::abort();
    }

    platform::ExecContext ctx;
    // A name of every kind of shell syntax: quotes, substitutions, a backslash, separators, a
    // newline and a byte that is no UTF-8.
    ctx.targets = {"/a b/%f \"q\" 'it' \x01M$(x)`y`\\;#\n\xFF.jpg", "https://example.com/?a=b"};
    ctx.name = "N";
    ctx.icon = "i";
    ctx.entryPath = "/e.desktop";
    const auto split = platform::SplitExecLine(entry);
    const auto args = platform::ExpandExecLine(entry, ctx);
    // Expansion never succeeds where splitting failed, never gives an empty program, and hands
    // the file on only whole: in a shell's script as one word of it, every byte quoted.
    if (args && (!split || args->empty() || args->front().empty())) std::abort();
    if (args && kavrel_fuzz::Unmarked(entry) && !kavrel_fuzz::FilesOnlyWhole(*args, ctx.targets))
        std::abort();
    return 0;
}
