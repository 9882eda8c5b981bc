/*
 * Starts the program a desktop entry describes on a list of host files. The entry's text is parsed
 * into keys, its Exec value is split into arguments, and these are expanded into one or more
 * command lines, each started detached. Parsing and expansion finish before the first start, so an
 * entry that fails there starts nothing.
 */
#include "SendToEntry.h"

#include "DesktopShell.h"
#include "HostFile.h"
#include "ProcessStart.h"

namespace platform {

namespace {

// No send-to entry comes near this; a larger file is not an entry.
constexpr int64_t kMaxEntryBytes = 1 << 20;

// A "\r" is cut at the end only, which lets files with CRLF line ends parse like the others.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

} // namespace

// Keys are matched whole, so a localized "Name[ja]" is passed over, and a repeated key keeps its
// last value. A group without known keys still gives a result with empty fields; nullopt means the
// group header never appeared.
std::optional<DesktopEntryKeys> ParseDesktopEntry(std::string_view text)
{
    DesktopEntryKeys keys;
    bool found = false;
    bool inGroup = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        // A last line without "\n" was taken whole above; emptying the text then ends the loop.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Only the first "[Desktop Entry]" group counts; actions and other groups follow it.
            if (inGroup) break;
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (!inGroup) continue;
        // The first "=" divides the line: "Exec=env A=1 prog" gives the key "Exec" and the value
        // "env A=1 prog".
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string value = UnescapeDesktopValue(Trim(line.substr(eq + 1)));
        if (key == "Type") keys.type = value;
        else if (key == "Name") keys.name = value;
        else if (key == "Exec") keys.exec = value;
        else if (key == "Path") keys.path = value;
        else if (key == "Icon") keys.icon = value;
    }
    if (!found) return std::nullopt;
    return keys;
}

std::optional<std::vector<std::vector<std::string>>> SendToCommandLines(const std::vector<ExecArg>& args,
                                                                        const DesktopEntryKeys& entry,
                                                                        const std::string& entryFile,
                                                                        const std::vector<std::string>& hostFiles)
{
    if (args.empty()) return std::nullopt;
    // A line that takes one file at a time runs once per file.
    const bool perFile = FilesTaken(args) == ExecFiles::One && hostFiles.size() > 1;
    // With a one-file line, three files make three runs. An empty list still makes one run, with
    // no targets.
    const size_t runs = perFile ? hostFiles.size() : 1;

    ExecContext context;
    context.name = entry.name;
    context.icon = entry.icon;
    context.entryPath = entryFile;
    context.fileUris = true;
    std::vector<std::vector<std::string>> lines;
    for (size_t run = 0; run < runs; ++run) {
        if (perFile) context.targets = {hostFiles[run]};
        else context.targets = hostFiles;
        auto line = ExpandExecArgs(args, context);
        // One failed expansion or empty program name drops the lines already built, so the caller
        // gets all or none.
        if (!line || line->front().empty()) return std::nullopt;
        lines.push_back(std::move(*line));
    }
    return lines;
}

bool StartDesktopEntry(const std::string& hostEntryFile, const std::vector<std::string>& hostFiles)
{
    std::string bytes;
    if (host::ReadWholeFile(hostEntryFile, bytes, kMaxEntryBytes) != 0) return false;
    const auto keys = ParseDesktopEntry(bytes);
    if (!keys || keys->exec.empty()) return false;
    // An entry without a Type is accepted; one that says "Link", for example, is not.
    if (!keys->type.empty() && keys->type != "Application") return false;
    std::string workDir;
    if (!keys->path.empty()) {
        std::string_view dir = keys->path;
        // A working folder written in double quotes means the folder inside them.
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
        workDir = std::string(dir);
        host::EntryStat st;
        if (host::StatPath(workDir, st) != 0 || !st.IsFolder()) return false;
    }
    const auto args = SplitExecArgs(keys->exec);
    if (!args) return false;
    const auto lines = SendToCommandLines(*args, *keys, hostEntryFile, hostFiles);
    if (!lines) return false;
    for (const auto& line : *lines) {
        // The names go on as the host's bytes, as the files are named on the disk.
        const std::vector<std::string> rest(line.begin() + 1, line.end());
        // The first failed start ends the loop; programs started for earlier lines are left
        // running though the result is false.
        if (StartDetached(line.front(), rest, workDir) == 0) return false;
    }
    return true;
}

} // namespace platform
