#include "modShellEx.h"

#include "DesktopShell.h"
#include "DiskAccess.h"
#include "DriveTable.h"
#include "FilePropsDialog.h"
#include "modFileCtrl.h"
#include "OpenWithDialog.h"
#include "SystemServices.h"
#include "modStdLib.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr const char* kFolderType = "inode/directory";

// An address has a scheme of two or more letters before its colon ("D:\…" is a path).
bool IsAddress(std::string_view file)
{
    const size_t colon = file.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = file[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The current folder as the programs name it.
std::string CurrentWinFolder() { return platform::WinPath(platform::CurrentFolder()); }

// What the desktop is handed for a file or address, and the type whose programs take it.
struct Target {
    std::string arg;  // a host path or the address itself
    std::string type; // MIME type, "x-scheme-handler/<scheme>" or the folder type
    std::string name; // the name shown to people
};

std::optional<Target> TargetOf(std::string_view file)
{
    if (file.empty()) return std::nullopt;
    if (IsAddress(file)) {
        const std::string scheme = LowerAscii(std::string(file.substr(0, file.find(':'))));
        return Target{std::string(file), "x-scheme-handler/" + scheme, std::string(file)};
    }
    std::string win(file);
    // A relative name is taken in the current folder, as the shell takes it in the working folder.
    if (PathRootName(win).empty()) win = AddBackSlash(CurrentWinFolder()) + win;
    win = CutBackSlash(win);
    const std::string host = platform::HostPath(win);
    if (host.empty()) return std::nullopt;
    const std::string name = PathFileName(win);
    if (platform::HostFolderExists(host)) return Target{host, kFolderType, name.empty() ? win : name};
    // A picture named without an extension is typed by its content, as the desktop types it.
    return Target{host, platform::MimeTypeOfFile(host), name};
}

bool IsAction(const std::string& verb) { return verb.find(".desktop:") != std::string::npos; }

// Applications only (no actions), the default one first.
std::vector<platform::DesktopVerb> Programs(const platform::TypeVerbs& tv)
{
    std::vector<platform::DesktopVerb> out;
    for (const auto& v : tv.verbs)
        if (!IsAction(v.verb)) out.push_back(v);
    auto def = std::find_if(out.begin(), out.end(), [&](const auto& v) { return v.verb == tv.defaultVerb; });
    if (def != out.end()) std::rotate(out.begin(), def, def + 1);
    return out;
}

int32_t Started(int64_t pid)
{
    // Process ids fit 32 bits (the kernel's limit is 2^22) and are never below 300 once the
    // numbers wrap, so a started program never reads as a failure.
    return pid > 0 && pid <= INT32_MAX ? static_cast<int32_t>(pid) : 0;
}

int32_t ListVerbs(const platform::TypeVerbs& tv, std::vector<std::string>& captions, std::vector<std::string>& verbs)
{
    captions.clear();
    verbs.clear();
    for (const auto& v : tv.verbs) {
        verbs.push_back(v.verb);
        captions.push_back(v.caption.empty() ? v.verb : v.caption);
    }
    return static_cast<int32_t>(verbs.size());
}

// The template file of an extension (".txt"): the first by name whose extension is the same
// letters in any case; "" when there is none.
std::string TemplateOf(const std::string& folder, std::string_view dotExt)
{
    const std::string want = LowerAscii(std::string(dotExt.substr(1)));
    for (const std::string& name : platform::TemplateNames(folder)) {
        const std::string ext = PathExt(name);
        if (!ext.empty() && LowerAscii(ext) == want) return name;
    }
    return {};
}

// A description becomes part of a file name: what no name may hold (a type called
// "SC/Xspread spreadsheet" would otherwise point into a sub-folder) becomes "_".
std::string NameSafe(std::string text)
{
    for (char& c : text)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    return text;
}

// The description a type's new documents are named after; "" for an unknown extension.
std::string TypeDescription(std::string_view dotExt)
{
    const std::string type = platform::MimeTypeOfName("x" + std::string(dotExt));
    return type.empty() ? std::string() : platform::MimeTypeDescription(type);
}

// The runtime's own texts for the failures a new document can meet.
std::string ErrorText(platform::HostError e)
{
    switch (e) {
    case platform::HostError::NotFound: return "パスが見つかりません。";
    case platform::HostError::AccessDenied: return "書き込みできません。";
    case platform::HostError::Exists: return "既に同名のファイルが存在しています。";
    case platform::HostError::DiskFull: return "ディスクの空き容量が不足しています。";
    default: return "パス名が無効です。";
    }
}

std::string TimeText(int64_t secs)
{
    if (secs <= 0) return {};
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy年M月d日、H:mm:ss")).toStdString();
}

} // namespace

// ---------------------------------------------------------------- starting

int32_t ShellExecVerb(std::string_view verb, std::string_view file, int32_t /*style*/)
{
    const auto target = TargetOf(file);
    if (!target) return 0;
    std::string chosen(verb);
    if (chosen.empty()) {
        // The default action: the default application, else the most preferred one.
        const platform::TypeVerbs tv = platform::VerbsOfType(target->type);
        const auto programs = Programs(tv);
        if (programs.empty()) return 0;
        chosen = programs.front().verb;
    }
    return Started(platform::StartVerb(chosen, target->arg, platform::CurrentFolder()));
}

int32_t ShellExecOpen(std::string_view file, int32_t style) { return ShellExecVerb("", file, style); }

int32_t ShellOpenWith(std::string_view file)
{
    const auto target = TargetOf(file);
    if (!target) return 0;
    const auto programs = Programs(platform::VerbsOfType(target->type));
    const int chosen = platform::ChooseProgram(target->name, programs);
    if (chosen < 0 || chosen >= static_cast<int>(programs.size())) return 0;
    // A program chosen and not started (missing, or an entry whose command line we refuse) is a
    // failure the person must hear of, apart from a cancelled choice.
    const int32_t pid = Started(platform::StartVerb(programs[static_cast<size_t>(chosen)].verb, target->arg, platform::CurrentFolder()));
    return pid > 0 ? pid : -1;
}

int32_t ShowFileProps(std::string_view path)
{
    std::string win(path);
    if (PathRootName(win).empty()) win = AddBackSlash(CurrentWinFolder()) + win;
    const std::string host = platform::HostPath(win);
    const platform::PathFacts facts = platform::FactsOfPath(host);
    if (!facts.exists) return 0;
    if (platform::AskFileManagerProperties(host)) return 1;

    const std::string cut = CutBackSlash(win);
    platform::FilePropsText text;
    // What the window shows is read by a person: the name as a file manager shows it, the
    // folder as its host path.
    text.name = platform::NameForPeople(PathFileName(cut));
    if (text.name.empty()) text.name = platform::PathForPeople(cut); // a drive root
    text.folder = facts.folder;
    text.location = platform::PathForPeople(PathDirName(cut));
    if (facts.folder) {
        text.type = "ファイル フォルダ";
    } else {
        text.mimeType = platform::MimeTypeOfFile(host);
        text.type = text.mimeType.empty() ? std::string() : platform::MimeTypeDescription(text.mimeType);
        if (text.type.empty()) text.type = PathExt(text.name).empty() ? "ファイル" : PathExt(text.name) + " ファイル";
        text.size = ByteSizeText(facts.size);
    }
    text.created = TimeText(facts.created);
    text.modified = TimeText(facts.modified);
    text.accessed = TimeText(facts.accessed);
    text.readOnly = facts.readOnly || kvdisk::VolumeReadOnly(win);
    text.hidden = facts.hidden;
    platform::ShowFilePropsDialog(text);
    return 1;
}

// ---------------------------------------------------------------- verbs

int32_t GetFileVerbs(std::string_view file, std::vector<std::string>& captions, std::vector<std::string>& verbs,
                     std::string& defaultVerb)
{
    captions.clear();
    verbs.clear();
    defaultVerb.clear();
    // The file's type as opening it finds it; by its name alone where it has no host path.
    const auto target = TargetOf(file);
    const std::string type = target ? target->type : platform::MimeTypeOfName(PathFileName(file));
    if (type.empty()) return 0;
    platform::TypeVerbs tv = platform::VerbsOfType(type);
    if (tv.verbs.empty()) return 0;

    std::string def = tv.defaultVerb;
    if (def.empty()) {
        const auto programs = Programs(tv);
        if (programs.size() == 1) def = programs.front().verb;
    }
    auto it = std::find_if(tv.verbs.begin(), tv.verbs.end(), [&](const auto& v) { return v.verb == def; });
    if (!def.empty() && it != tv.verbs.end()) {
        std::iter_swap(tv.verbs.begin(), it);
        defaultVerb = def;
    }
    return ListVerbs(tv, captions, verbs);
}

int32_t GetDirVerbs(std::vector<std::string>& captions, std::vector<std::string>& verbs)
{
    return ListVerbs(platform::VerbsOfType(kFolderType), captions, verbs);
}

// ---------------------------------------------------------------- new documents

int32_t ListShellNewTypes(std::vector<std::string>& names, std::vector<std::string>& extensions)
{
    int32_t count = 0;
    std::vector<std::string> seen;
    for (const std::string& name : platform::TemplateNames(platform::TemplatesFolder())) {
        const std::string ext = PathExt(name);
        if (ext.empty() || LowerAscii(ext) == "lnk") continue;
        const std::string key = LowerAscii(ext);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        // A type the MIME database does not know has no class and is not offered.
        const std::string type = platform::MimeTypeOfName("x." + ext);
        if (type.empty()) continue;
        const std::string description = platform::MimeTypeDescription(type);
        names.push_back(description.empty() ? "." + ext : description);
        extensions.push_back("." + ext);
        ++count;
    }
    return count;
}

std::string MakeShellNewFile(std::string_view folder, std::string_view extension)
{
    if (extension.empty()) return {};
    const std::string ext = extension.front() == '.' ? std::string(extension) : "." + std::string(extension);
    if (ext.size() < 2) return {};
    const std::string dir = AddBackSlash(folder.empty() ? CurrentWinFolder() : std::string(folder));

    const std::string templates = platform::TemplatesFolder();
    const std::string templ = templates.empty() ? std::string() : TemplateOf(templates, ext);
    if (templ.empty()) return {};

    std::string description = TypeDescription(ext);
    if (description.empty()) description = ext.substr(1) + " ファイル";
    const std::string newName = "新規" + NameSafe(description) + ext;

    platform::HostError error = platform::HostError::None;
    const std::string hostDir = dir.empty() ? std::string() : platform::HostPath(dir);
    if (hostDir.empty() || !platform::HostFolderExists(hostDir)) {
        error = platform::HostError::NotFound;
    } else if (kvdisk::VolumeReadOnly(dir)) {
        error = platform::HostError::AccessDenied;
    } else {
        // Another program may take the free name between the search and the copy: search again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::string target = GetFreePath(dir + newName);
            const std::string hostTarget = target.empty() ? std::string() : platform::HostPath(target);
            if (hostTarget.empty()) {
                error = platform::HostError::Other;
                break;
            }
            error = platform::CopyToNewFile(templates + "/" + templ, hostTarget);
            if (error == platform::HostError::None) return target;
            if (error != platform::HostError::Exists) break;
        }
    }
    platform::MsgBox(ErrorText(error), platform::vbExclamation, "オブジェクト作成のエラー");
    return {};
}
