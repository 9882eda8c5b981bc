#include "SendToEntry.h"

#include "HostFile.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

namespace {

// No send-to entry comes near this; a larger file is not an entry.
constexpr int64_t kMaxEntryBytes = 1 << 20;

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The string escapes of a desktop-entry value: \s \n \t \r \\. Any other backslash stays, for the
// Exec quoting rules that come after.
std::string Unescape(std::string_view v)
{
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[i + 1]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += v[i]; out += v[i + 1]; break;
        }
        ++i;
    }
    return out;
}

std::string FileUri(const std::string& hostFile)
{
    return QUrl::fromLocalFile(QString::fromUtf8(hostFile.data(), static_cast<qsizetype>(hostFile.size()))).toEncoded().toStdString();
}

QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

std::optional<DesktopEntryKeys> ParseDesktopEntry(std::string_view text)
{
    DesktopEntryKeys keys;
    bool found = false;
    bool inGroup = false;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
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
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string value = Unescape(Trim(line.substr(eq + 1)));
        if (key == "Type") keys.type = value;
        else if (key == "Name") keys.name = value;
        else if (key == "Exec") keys.exec = value;
        else if (key == "Path") keys.path = value;
        else if (key == "Icon") keys.icon = value;
    }
    if (!found) return std::nullopt;
    return keys;
}

std::optional<std::vector<ExecArg>> SplitExecLine(std::string_view exec)
{
    std::vector<ExecArg> args;
    size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (i < exec.size()) {
        if (blank(exec[i])) {
            ++i;
            continue;
        }
        ExecArg arg;
        if (exec[i] == '"') {
            arg.quoted = true;
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                const char c = exec[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\\' && i + 1 < exec.size() &&
                    (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' || exec[i + 1] == '\\')) {
                    arg.text += exec[i + 1];
                    i += 2;
                    continue;
                }
                arg.text += c;
                ++i;
            }
            if (!closed) return std::nullopt;
        } else {
            while (i < exec.size() && !blank(exec[i])) arg.text += exec[i++];
        }
        args.push_back(std::move(arg));
    }
    if (args.empty() || args.front().text.empty()) return std::nullopt;
    return args;
}

std::optional<std::vector<std::vector<std::string>>> ExpandExecLine(const std::vector<ExecArg>& args,
                                                                    const DesktopEntryKeys& entry,
                                                                    const std::string& entryFile,
                                                                    const std::vector<std::string>& hostFiles)
{
    if (args.empty()) return std::nullopt;
    // Which file codes the line holds decides how often the program runs.
    bool listCode = false;
    bool singleCode = false;
    for (const ExecArg& a : args) {
        if (a.quoted) continue;
        for (size_t i = 0; i + 1 < a.text.size(); ++i) {
            if (a.text[i] != '%') continue;
            const char c = a.text[i + 1];
            if (c == 'F' || c == 'U') listCode = true;
            else if (c == 'f' || c == 'u') singleCode = true;
            ++i;
        }
    }
    const bool perFile = singleCode && !listCode && hostFiles.size() > 1;
    const size_t runs = perFile ? hostFiles.size() : 1;

    std::vector<std::vector<std::string>> lines;
    for (size_t run = 0; run < runs; ++run) {
        const std::string* one = hostFiles.empty() ? nullptr : &hostFiles[perFile ? run : 0];
        std::vector<std::string> line;
        for (size_t n = 0; n < args.size(); ++n) {
            const ExecArg& a = args[n];
            if (a.quoted) {
                std::string t;
                for (size_t i = 0; i < a.text.size(); ++i) {
                    t += a.text[i];
                    if (a.text[i] == '%' && i + 1 < a.text.size() && a.text[i + 1] == '%') ++i;
                }
                line.push_back(std::move(t));
                continue;
            }
            // A code standing alone may become several arguments or none.
            if (a.text == "%F" || a.text == "%U") {
                for (const auto& f : hostFiles) line.push_back(a.text == "%F" ? f : FileUri(f));
                continue;
            }
            if (a.text == "%i") {
                if (!entry.icon.empty()) {
                    line.push_back("--icon");
                    line.push_back(entry.icon);
                }
                continue;
            }
            std::string t;
            bool codeOnly = true;
            for (size_t i = 0; i < a.text.size(); ++i) {
                const char c = a.text[i];
                if (c != '%') {
                    t += c;
                    codeOnly = false;
                    continue;
                }
                if (i + 1 == a.text.size()) return std::nullopt;
                const char code = a.text[++i];
                switch (code) {
                case '%': t += '%'; codeOnly = false; break;
                case 'f': if (one) t += *one; break;
                case 'u': if (one) t += FileUri(*one); break;
                case 'F': if (one) t += *one; break; // inside a longer argument: the first file
                case 'U': if (one) t += FileUri(*one); break;
                case 'c': t += entry.name; break;
                case 'k': t += entryFile; break;
                case 'i': t += entry.icon; break;
                case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': break;
                default: return std::nullopt;
                }
            }
            // A lone code that expands to nothing is no argument at all.
            if (t.empty() && codeOnly && n > 0) continue;
            line.push_back(std::move(t));
        }
        if (!singleCode && !listCode)
            for (const auto& f : hostFiles) line.push_back(f);
        if (line.empty() || line.front().empty()) return std::nullopt;
        lines.push_back(std::move(line));
    }
    return lines;
}

bool StartDesktopEntry(const std::string& hostEntryFile, const std::vector<std::string>& hostFiles)
{
    std::string bytes;
    if (host::ReadWholeFile(hostEntryFile, bytes, kMaxEntryBytes) != 0) return false;
    const auto keys = ParseDesktopEntry(bytes);
    if (!keys || keys->exec.empty()) return false;
    if (!keys->type.empty() && keys->type != "Application") return false;
    QString workDir;
    if (!keys->path.empty()) {
        std::string_view dir = keys->path;
        // A working folder written in double quotes means the folder inside them.
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
        workDir = Q(std::string(dir));
        if (!QFileInfo(workDir).isDir()) return false;
    }
    const auto args = SplitExecLine(keys->exec);
    if (!args) return false;
    const auto lines = ExpandExecLine(*args, *keys, hostEntryFile, hostFiles);
    if (!lines) return false;
    for (const auto& line : *lines) {
        QStringList rest;
        for (size_t i = 1; i < line.size(); ++i) rest << Q(line[i]);
        if (!QProcess::startDetached(Q(line.front()), rest, workDir)) return false;
    }
    return true;
}

} // namespace platform
