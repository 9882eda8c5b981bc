// The check both Exec-line targets make of an expanded command line: a file name reaches the
// program only whole, as one argument or as the shell-quoted word inside a quoted argument,
// and never as (part of) the program. The files carry a marker that the check looks for.
#pragma once

#include "DesktopShell.h"

#include <string>
#include <string_view>
#include <vector>

namespace kavrel_fuzz {

// The marker; a line (or an entry's name or icon) that holds its first byte is not checked.
inline constexpr std::string_view kFileMarker = "\x01M";
inline bool Unmarked(std::string_view text)
{
    return text.find(kFileMarker.front()) == std::string_view::npos;
}

// True when every marker in the line belongs to a whole file name.
inline bool FilesOnlyWhole(const std::vector<std::string>& line, const std::vector<std::string>& files)
{
    for (size_t i = 0; i < line.size(); ++i) {
        std::string rest = line[i];
        if (i > 0) {
            for (const auto& f : files) {
                for (const std::string& whole : {platform::ShellQuote(f), f}) {
                    for (size_t at; (at = rest.find(whole)) != std::string::npos;) rest.erase(at, whole.size());
                }
            }
        }
        if (rest.find(kFileMarker) != std::string::npos) return false;
    }
    return true;
}

} // namespace kavrel_fuzz
