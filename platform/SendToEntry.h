// Send-to entries: freedesktop desktop entries (".desktop" files) whose Exec line starts a program
// with the chosen files. The Exec line is split and expanded by the desktop-entry rules
// (ExecLine.h) and run as an argument list, never through a shell, so no file name is ever read as
// shell syntax (a script the entry hands to a shell gets each name as one quoted word).
#pragma once

#include "ExecLine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The keys of the "[Desktop Entry]" group that a send-to entry uses, string escapes undone.
struct DesktopEntryKeys {
    std::string type;
    std::string name;
    std::string exec;
    std::string path; // working folder
    std::string icon;
};

// Parses the text of a desktop entry; nullopt when it has no "[Desktop Entry]" group.
std::optional<DesktopEntryKeys> ParseDesktopEntry(std::string_view text);

// The command lines (program first) that run the entry's split Exec line with the files,
// expanded as the shell verbs expand theirs (ExpandExecArgs), %u and %U giving file: URIs: a
// line with %f or %u and no list code runs once per file, any other line once with every file.
// nullopt for an unknown field code or a line without a program.
std::optional<std::vector<std::vector<std::string>>> SendToCommandLines(const std::vector<ExecArg>& args,
                                                                        const DesktopEntryKeys& entry,
                                                                        const std::string& entryFile,
                                                                        const std::vector<std::string>& hostFiles);

// Starts the entry at a host path with the host files, in its Path folder when it names one:
// true when every command line started. False for a missing or unreadable entry, a missing
// program, a working folder that does not exist, or an entry of another type than Application.
bool StartDesktopEntry(const std::string& hostEntryFile, const std::vector<std::string>& hostFiles);

} // namespace platform
