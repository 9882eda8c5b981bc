// Send-to entries are files anyone can drop into the send-to folder: whatever their bytes, the
// reader and the Exec splitter end, and every command line they give starts with a program and
// hands each file on whole (a name never becomes part of the program, and in a shell's -c
// script it is one word of the script as the shell reads it, every byte quoted).
#include "ExecLineCheck.h"
#include "SendToEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

void Expand(std::string_view exec, const platform::DesktopEntryKeys& keys)
{
    const auto args = platform::SplitExecArgs(exec);
    if (!args) return;
    Check(!args->empty() && !args->front().text.empty());
    const std::vector<std::string> files = {"/p/a b.jpg", "/p/\x01M$(x);\"q\" 'it' `y` \\ #\n\xFF.jpg"};
    const auto lines = platform::SendToCommandLines(*args, keys, "/e/x.desktop", files);
    if (!lines) return;
    Check(!lines->empty() && lines->size() <= files.size());
    const bool checked = kavrel_fuzz::Unmarked(exec) && kavrel_fuzz::Unmarked(keys.name) && kavrel_fuzz::Unmarked(keys.icon);
    for (const auto& line : *lines) {
        Check(!line.empty() && !line.front().empty());
        Check(!checked || kavrel_fuzz::FilesOnlyWhole(line, files));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::DesktopEntryKeys none;
    Expand(text, none);
    if (const auto keys = platform::ParseDesktopEntry(text)) Expand(keys->exec, *keys);
    return 0;
}
