#include "DesktopShell.h"

#include "HostFile.h"
#include "ProcessStart.h"
#include "ProgramStart.h"
#include "TextCodec.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <set>

namespace platform {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string U(const QString& s) { return s.toStdString(); }

// ---------------------------------------------------------------- key files

// A desktop entry or mimeapps.list: groups of key=value lines, values as written.
struct KeyFile {
    QHash<QString, QHash<QString, QString>> groups;

    const QHash<QString, QString>* Group(const QString& name) const
    {
        auto it = groups.constFind(name);
        return it == groups.constEnd() ? nullptr : &it.value();
    }
};

// Desktop entries are small; anything bigger is not one.
constexpr int64_t kMaxKeyFileBytes = 1 << 20;
// The content check reads the start of a file, as far as the MIME database's magic rules
// reach in practice.
constexpr int64_t kSniffBytes = 16 * 1024;
// New-document templates are read whole before the copy.
constexpr int64_t kMaxTemplateBytes = int64_t{256} << 20;

std::optional<KeyFile> ReadKeyFile(const QString& path)
{
    // The one regular-file opener: a FIFO or device in place of an entry never blocks us.
    std::string bytes;
    if (host::ReadWholeFile(QFile::encodeName(path).toStdString(), bytes, kMaxKeyFileBytes) != 0) return std::nullopt;

    KeyFile kf;
    QHash<QString, QString>* current = nullptr;
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u'#')) continue;
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            const QString name = t.mid(1, t.size() - 2).toString();
            // A repeated group is a broken file; its first occurrence counts.
            current = kf.groups.contains(name) ? nullptr : &kf.groups[name];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toString();
        QStringView value = line.mid(eq + 1);
        while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t')) value = value.mid(1);
        if (!current->contains(key)) current->insert(key, value.toString());
    }
    return kf;
}

QString UnescapeValue(const QString& v) { return Q(UnescapeDesktopValue(U(v))); }

// A list value: items separated by ";" ("\;" is a semicolon inside an item), empty items dropped.
QStringList ListValue(const QString& v)
{
    QStringList items;
    QString cur;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size() && v[i + 1] == u';') {
            cur += u';';
            ++i;
        } else if (v[i] == u';') {
            if (!cur.trimmed().isEmpty()) items << UnescapeValue(cur.trimmed());
            cur.clear();
        } else {
            cur += v[i];
        }
    }
    if (!cur.trimmed().isEmpty()) items << UnescapeValue(cur.trimmed());
    return items;
}

// key[lang_COUNTRY], key[lang], key: the user's language first.
QString Localized(const QHash<QString, QString>& g, const QString& key)
{
    const QString name = QLocale().name(); // "ja_JP"
    const QString lang = name.section(u'_', 0, 0);
    for (const QString& k : {key + u'[' + name + u']', key + u'[' + lang + u']', key}) {
        auto it = g.constFind(k);
        if (it != g.constEnd()) return UnescapeValue(it.value());
    }
    return {};
}

bool IsTrue(const QHash<QString, QString>& g, const QString& key)
{
    return g.value(key).trimmed() == u"true";
}

// ---------------------------------------------------------------- XDG folders

QStringList PathList(const char* var, const QString& fallback)
{
    QString v = qEnvironmentVariable(var);
    if (v.isEmpty()) v = fallback;
    QStringList out;
    // Relative entries are invalid and ignored.
    for (const QString& p : v.split(u':', Qt::SkipEmptyParts))
        if (p.startsWith(u'/')) out << QDir::cleanPath(p);
    return out;
}

QString HomeFolder(const char* var, const char* underHome)
{
    const QString v = qEnvironmentVariable(var);
    if (v.startsWith(u'/')) return QDir::cleanPath(v);
    return QDir::homePath() + u'/' + QLatin1String(underHome);
}

QStringList DataFolders()
{
    return QStringList{HomeFolder("XDG_DATA_HOME", ".local/share")} +
           PathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

QStringList ConfigFolders()
{
    return QStringList{HomeFolder("XDG_CONFIG_HOME", ".config")} + PathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
}

// ---------------------------------------------------------------- applications

struct AppEntry {
    QString id;
    QString path;
    KeyFile file;
    int level = 0; // the data folder it is installed in: 0 for XDG_DATA_HOME, then XDG_DATA_DIRS in order
    const QHash<QString, QString>& Main() const { return *file.Group(QStringLiteral("Desktop Entry")); }
};

// The program file an entry's Exec or TryExec names, as a host path: an absolute path to an
// executable file, or a bare name found on PATH; "" otherwise. One rule for both, so that an
// entry listed as usable is one whose program can be started.
std::string EntryProgram(const std::string& program)
{
    if (program.find('/') == std::string::npos) return FindOnPath(program);
    return program.front() == '/' && IsExecutableFile(program) ? program : std::string();
}

// A usable application entry: type Application, not hidden, with an Exec line, and with its
// TryExec program present when it names one.
bool Usable(const KeyFile& kf)
{
    const auto* g = kf.Group(QStringLiteral("Desktop Entry"));
    if (!g || g->value(QStringLiteral("Type")).trimmed() != u"Application" || IsTrue(*g, QStringLiteral("Hidden")))
        return false;
    if (g->value(QStringLiteral("Exec")).trimmed().isEmpty()) return false;
    const QString tryExec = UnescapeValue(g->value(QStringLiteral("TryExec")).trimmed());
    return tryExec.isEmpty() || !EntryProgram(U(tryExec)).empty();
}

// Every installed application by its desktop-file ID (the first folder in precedence holds
// an ID), in the order the folders and their sorted IDs give.
struct AppIndex {
    std::vector<AppEntry> apps;
    QHash<QString, size_t> byId;

    const AppEntry* Find(const QString& id) const
    {
        auto it = byId.constFind(id);
        return it == byId.constEnd() ? nullptr : &apps[it.value()];
    }
};

AppIndex LoadApps()
{
    AppIndex index;
    QSet<QString> seen;
    const QStringList folders = DataFolders();
    for (int level = 0; level < folders.size(); ++level) {
        const QString root = folders[level] + QStringLiteral("/applications");
        std::map<QString, QString> found; // ID -> path, sorted
        // Links to folders are not followed: a walk never leaves the tree it was given.
        QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = path.mid(root.size() + 1);
            id.replace(u'/', u'-');
            found.emplace(id, path);
        }
        for (const auto& [id, path] : found) {
            if (seen.contains(id)) continue;
            seen.insert(id); // a shadowed ID stays shadowed even when the winning entry is unusable
            auto kf = ReadKeyFile(path);
            if (!kf || !Usable(*kf)) continue;
            index.byId.insert(id, index.apps.size());
            index.apps.push_back(AppEntry{id, path, std::move(*kf), level});
        }
    }
    return index;
}

struct MimeAppsFile {
    KeyFile file;
    bool desktopSpecific = false;
    int level = 0; // the data folder it lies in (as AppEntry::level); 0 for the config folders

    QStringList Ids(const char* group, const QString& type) const
    {
        const auto* g = file.Group(QLatin1String(group));
        return g ? ListValue(g->value(type)) : QStringList{};
    }
};

// The mimeapps.list files in lookup order, the current desktop's own ones first at each level.
std::vector<MimeAppsFile> LoadMimeApps()
{
    QStringList desktops;
    for (const QString& d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops << d.toLower();
    std::vector<std::pair<QString, int>> folders;
    for (const QString& config : ConfigFolders()) folders.emplace_back(config, 0);
    const QStringList data = DataFolders();
    for (int level = 0; level < data.size(); ++level) folders.emplace_back(data[level] + QStringLiteral("/applications"), level);
    std::vector<MimeAppsFile> files;
    for (const auto& [folder, level] : folders) {
        for (const QString& d : desktops)
            if (auto kf = ReadKeyFile(folder + u'/' + d + QStringLiteral("-mimeapps.list")))
                files.push_back({std::move(*kf), true, level});
        if (auto kf = ReadKeyFile(folder + QStringLiteral("/mimeapps.list"))) files.push_back({std::move(*kf), false, level});
    }
    return files;
}

// The type itself, then the types it is a kind of. Every type is a kind of
// "application/octet-stream": an application of that type alone is never offered for another.
QStringList TypeAndAncestors(const QString& type)
{
    QMimeDatabase db;
    const QMimeType mt = db.mimeTypeForName(type);
    if (!mt.isValid()) return {type};
    QStringList out{mt.name()};
    if (mt.name() != type) out.prepend(type);
    const QString any = QStringLiteral("application/octet-stream");
    for (const QString& a : mt.allAncestors())
        if (!out.contains(a) && a != any) out << a;
    return out;
}

TypeVerbs VerbsOf(const QStringList& types)
{
    const AppIndex index = LoadApps();
    const std::vector<MimeAppsFile> lists = LoadMimeApps();

    QStringList ids;
    for (const QString& type : types) {
        QSet<QString> removed;
        auto add = [&](const QString& id) {
            if (!ids.contains(id) && !removed.contains(id) && index.Find(id)) ids << id;
        };
        for (const MimeAppsFile& f : lists) {
            for (const QString& id : f.Ids("Default Applications", type)) add(id);
            if (f.desktopSpecific) continue; // those hold defaults only
            // Additions and removals reach the applications installed at the file's own level
            // or after it, never one that a folder before it installs.
            auto reaches = [&](const QString& id) {
                const AppEntry* app = index.Find(id);
                return app && app->level >= f.level;
            };
            for (const QString& id : f.Ids("Added Associations", type))
                if (reaches(id)) add(id);
            for (const QString& id : f.Ids("Removed Associations", type))
                if (reaches(id)) removed.insert(id);
        }
        for (const AppEntry& app : index.apps)
            if (ListValue(app.Main().value(QStringLiteral("MimeType"))).contains(type)) add(app.id);
    }

    TypeVerbs out;
    for (const QString& type : types) {
        for (const MimeAppsFile& f : lists)
            for (const QString& id : f.Ids("Default Applications", type))
                if (out.defaultVerb.empty() && index.Find(id)) out.defaultVerb = U(id);
        if (!out.defaultVerb.empty()) break;
    }

    for (const QString& id : ids) {
        const AppEntry& app = *index.Find(id);
        const QString name = Localized(app.Main(), QStringLiteral("Name"));
        const QString icon = Localized(app.Main(), QStringLiteral("Icon"));
        out.verbs.push_back({U(id), U(name.isEmpty() ? id : name), U(icon)});
        for (const QString& action : ListValue(app.Main().value(QStringLiteral("Actions")))) {
            const auto* g = app.file.Group(QStringLiteral("Desktop Action ") + action);
            if (!g || g->value(QStringLiteral("Exec")).trimmed().isEmpty()) continue;
            const QString aname = Localized(*g, QStringLiteral("Name"));
            const QString aicon = Localized(*g, QStringLiteral("Icon"));
            out.verbs.push_back({U(id + u':' + action), U(aname.isEmpty() ? action : aname), U(aicon.isEmpty() ? icon : aicon)});
        }
    }
    return out;
}

bool IsUrl(std::string_view target)
{
    const size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2) return false; // "C:" is never a scheme
    for (size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

HostError ErrorOf(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR: return HostError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS: return HostError::AccessDenied;
    case EEXIST: return HostError::Exists;
    case ENOSPC:
    case EDQUOT: return HostError::DiskFull;
    default: return HostError::Other;
    }
}

} // namespace

// ---------------------------------------------------------------- types

std::string MimeTypeOfName(std::string_view fileName)
{
    QMimeDatabase db;
    const QList<QMimeType> types = db.mimeTypesForFileName(Q(fileName));
    return types.isEmpty() ? std::string() : U(types.front().name());
}

std::string MimeTypeOfFile(const std::string& hostPath)
{
    const size_t slash = hostPath.rfind('/');
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    // The one regular-file opener: a FIFO or device in place of a picture never blocks us.
    host::ReadFile file;
    if (file.Open(hostPath) != 0) return MimeTypeOfName(name);
    QByteArray head(static_cast<qsizetype>(std::min(file.Size(), kSniffBytes)), '\0');
    const int64_t got = file.ReadAt(0, head.data(), head.size());
    if (got < 0) return MimeTypeOfName(name);
    head.truncate(static_cast<qsizetype>(got));
    QMimeDatabase db;
    const QMimeType mt = db.mimeTypeForFileNameAndData(QFile::decodeName(QByteArray::fromStdString(name)), head);
    return mt.isValid() && !mt.isDefault() ? U(mt.name()) : std::string();
}

std::string MimeTypeDescription(std::string_view mimeType)
{
    QMimeDatabase db;
    const QMimeType mt = db.mimeTypeForName(Q(mimeType));
    // In the default locale's language (Japanese in the programs); some translations carry a
    // stray blank at their end ("JPEG 画像 ").
    return mt.isValid() ? U(mt.comment().trimmed()) : std::string();
}

TypeVerbs VerbsOfType(std::string_view mimeType)
{
    if (mimeType.empty()) return {};
    return VerbsOf(TypeAndAncestors(Q(mimeType)));
}

// ---------------------------------------------------------------- values and Exec lines

std::string UnescapeDesktopValue(std::string_view v)
{
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += v[i]; break;
        }
    }
    return out;
}

// Double quotes follow the desktop-entry rules (a backslash escapes " ` $ and \). What the
// rules call reserved is taken literally outside quotes, since no shell ever sees the line;
// single quotes and backslashes there group and escape as a shell would, because entries in
// the wild rely on that. Field codes are found in every state, as the desktop finds them in
// the text before splitting it.
std::optional<std::vector<ExecArg>> SplitExecArgs(std::string_view exec)
{
    enum class Quote { None, Double, Single };
    std::vector<ExecArg> args;
    ExecArg cur;
    bool inArg = false;
    Quote q = Quote::None;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '%') {
            inArg = true;
            cur.codes.push_back({cur.text.size(), q != Quote::None});
            cur.text += '%';
            if (i + 1 < exec.size()) cur.text += exec[++i];
            continue;
        }
        if (q == Quote::Double) {
            if (c == '"') q = Quote::None;
            else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos)
                cur.text += exec[++i];
            else
                cur.text += c;
        } else if (q == Quote::Single) {
            if (c == '\'') q = Quote::None;
            else cur.text += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inArg) args.push_back(std::move(cur));
            cur = ExecArg();
            inArg = false;
        } else if (c == '"' || c == '\'') {
            inArg = true;
            cur.quoted = true;
            q = c == '"' ? Quote::Double : Quote::Single;
        } else if (c == '\\') {
            if (i + 1 >= exec.size()) return std::nullopt;
            inArg = true;
            cur.text += exec[++i];
        } else {
            inArg = true;
            cur.text += c;
        }
    }
    if (q != Quote::None) return std::nullopt; // open quote
    if (inArg) args.push_back(std::move(cur));
    // The program's name may not hold "=": "A=b prog" would set a variable in a shell.
    if (args.empty() || args.front().text.empty() || args.front().text.find('=') != std::string::npos) return std::nullopt;
    return args;
}

std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec)
{
    auto split = SplitExecArgs(exec);
    if (!split) return std::nullopt;
    std::vector<std::string> args;
    args.reserve(split->size());
    for (ExecArg& a : *split) args.push_back(std::move(a.text));
    return args;
}

std::string ShellQuote(std::string_view s)
{
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

namespace {

// ---------------------------------------------------------------- shell scripts in Exec lines

// Shells that read a -c script by the POSIX quoting rules (', ", \ and comments), whose
// quoting we write; and shells that read it by rules of their own, whose scripts get no value.
bool IsPosixShell(std::string_view name)
{
    static constexpr std::string_view kShells[] = {"sh",   "bash", "rbash", "dash", "zsh",  "ksh",  "ksh93",
                                                   "mksh", "lksh", "pdksh", "oksh", "ash",  "yash", "posh", "hush"};
    return std::find(std::begin(kShells), std::end(kShells), name) != std::end(kShells);
}
bool IsOtherShell(std::string_view name)
{
    static constexpr std::string_view kShells[] = {"fish", "csh", "tcsh", "rc",   "es",  "nu",  "elvish",
                                                   "xonsh", "pwsh", "ion", "osh", "ysh", "murex"};
    return std::find(std::begin(kShells), std::end(kShells), name) != std::end(kShells);
}

std::string_view BaseName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

enum class ScriptKind { None, Posix, Other };

// Which arguments are the script a shell runs: the first argument after a shell's options when
// one of them is -c (sh -c, bash -lc, env X=1 sh -e -c, busybox sh -c). Every word that names a
// shell is looked at, whatever comes before it, so that a wrapper (env, nice, a terminal's -e)
// never hides one. nullopt when an option word of such a shell holds a field code (its value
// could make the options, and so which word is the script, anything), or when -c has no
// script after it (the files a line without a file code takes would become the script).
template <typename Text, typename Coded>
std::optional<std::vector<ScriptKind>> ScriptWords(size_t count, const Text& text, const Coded& coded)
{
    std::vector<ScriptKind> kinds(count, ScriptKind::None);
    for (size_t k = 0; k < count; ++k) {
        const std::string_view name = BaseName(text(k));
        const ScriptKind kind = IsPosixShell(name) ? ScriptKind::Posix : IsOtherShell(name) ? ScriptKind::Other : ScriptKind::None;
        if (kind == ScriptKind::None || coded(k)) continue;
        bool command = false; // -c seen
        size_t i = k + 1;
        // The word an option takes (-o name, --rcfile file); one holding a code is refused too.
        auto takeValue = [&]() {
            ++i;
            return i >= count || !coded(i);
        };
        for (; i < count; ++i) {
            const std::string_view w = text(i);
            if (w != "-" && (w.size() < 2 || (w[0] != '-' && w[0] != '+'))) break; // the first operand
            if (coded(i)) return std::nullopt;
            if (w == "--" || w == "-") { // bash reads a lone "-" as "--"
                ++i;
                break;
            }
            if (w[0] == '-' && w[1] == '-') {
                if (w == "--command") command = true; // fish's long -c
                else if ((w == "--rcfile" || w == "--init-file" || w == "--emulate") && !takeValue()) return std::nullopt;
                continue;
            }
            for (size_t j = 1; j < w.size(); ++j) {
                if (w[j] == 'c') command = true;
                else if ((w[j] == 'o' || w[j] == 'O') && !takeValue()) return std::nullopt;
            }
        }
        // A -c with no script after it would run the files appended to the line as the script.
        if (command && i >= count) return std::nullopt;
        if (command) kinds[i] = kind;
    }
    return kinds;
}

std::optional<std::vector<ScriptKind>> ScriptArguments(const std::vector<ExecArg>& args)
{
    return ScriptWords(
        args.size(), [&](size_t i) { return std::string_view(args[i].text); }, [&](size_t i) { return !args[i].codes.empty(); });
}

// The same for an expanded line, whose words hold no codes.
std::optional<std::vector<ScriptKind>> ScriptArguments(const std::vector<std::string>& words)
{
    return ScriptWords(
        words.size(), [&](size_t i) { return std::string_view(words[i]); }, [](size_t) { return false; });
}

// Where a field code stands in a POSIX shell script, by the script's own quoting.
enum class ScriptQuote {
    Plain,  // outside quotes: the value goes in as one single-quoted word
    Single, // within '...'
    Double, // within "..."
    Refused // somewhere we do not write into: a comment, $'...', a substitution, a here-document,
            // right after a backslash or a "$", or after text whose quoting we cannot follow
};

// The quoting in force at each field code of a script (codes as SplitExecArgs found them in
// its text). What we follow is what every POSIX shell agrees on: '...' and "..." quotes,
// backslash escapes, comments from a "#" that starts a word, "${name}". A command or arithmetic
// substitution, backquotes, a here-document, $'...' and a "#" right after an operator are read
// differently by different shells or need a parser of their own; from there on no value is
// written into the script.
std::vector<ScriptQuote> ScriptQuotes(const ExecArg& script)
{
    enum class State { Plain, Single, Double, Ansi, Comment };
    const std::string& t = script.text;
    std::vector<ScriptQuote> out;
    State state = State::Plain;
    bool lost = false;     // quoting no longer followed
    bool wordStart = true; // a "#" here begins a comment
    bool afterOp = false;  // right after an operator character
    bool escaped = false;  // the character before was an escaping backslash
    bool dollar = false;   // the character before was an unquoted or double-quoted "$"
    size_t code = 0;
    // A code's value may be nothing (a deprecated code, %f of an address), and then the text on
    // both sides of it meets: "\%d'", "$%d'", "<%d<", "%d#" would be read in a way the quoting
    // found here does not say. Quoting is therefore not followed past such a code.
    auto codeAt = [&](size_t i) { return code < script.codes.size() && script.codes[code].at == i; };
    // "${name}" is followed; anything more within the braces is not.
    auto skipName = [&](size_t& i) {
        size_t j = i + 1;
        while (j < t.size() && (std::isalnum(static_cast<unsigned char>(t[j])) || t[j] == '_')) ++j;
        if (j > i + 1 && j < t.size() && t[j] == '}') i = j;
        else lost = true;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        if (codeAt(i) && (i + 1 >= t.size() || t[i + 1] == '%')) {
            // "%%" is a plain "%" of the script (an escaped one after a backslash).
            out.push_back(ScriptQuote::Refused);
            ++code;
            ++i;
            escaped = dollar = afterOp = wordStart = false;
            continue;
        }
        if (codeAt(i)) {
            ScriptQuote q = ScriptQuote::Refused;
            if (escaped || dollar) lost = true;
            if (!lost && state != State::Ansi && state != State::Comment) {
                q = state == State::Plain ? ScriptQuote::Plain : state == State::Single ? ScriptQuote::Single : ScriptQuote::Double;
                const char after = i + 2 < t.size() ? t[i + 2] : '\0';
                if (state == State::Plain && (after == '#' || after == '<')) lost = true;
            }
            out.push_back(q);
            ++code;
            ++i; // the code's letter
            escaped = dollar = afterOp = wordStart = false;
            continue;
        }
        const char c = t[i];
        const bool wasDollar = dollar;
        escaped = dollar = false;
        if (lost) continue;
        const char next = i + 1 < t.size() ? t[i + 1] : '\0';
        switch (state) {
        case State::Comment:
            if (c == '\n') state = State::Plain, wordStart = true;
            break;
        case State::Single:
            if (c == '\'') state = State::Plain;
            break;
        case State::Ansi:
            // bash reads \' within $'...' as a quote; dash has no $'...' and ends the quote there.
            if (c == '\\') {
                if (next == '\'' || codeAt(i + 1)) lost = true;
                else ++i;
            } else if (c == '\'') {
                state = State::Plain;
            }
            break;
        case State::Double:
            if (c == '\\') {
                if (codeAt(i + 1)) escaped = true;
                else if (next == '$' || next == '`' || next == '"' || next == '\\' || next == '\n') ++i;
            } else if (c == '"') {
                state = State::Plain;
            } else if (c == '`' || (wasDollar && c == '(')) {
                lost = true;
            } else if (wasDollar && c == '{') {
                skipName(i);
            } else if (c == '$') {
                dollar = true;
            }
            break;
        case State::Plain: {
            const bool start = wordStart;
            const bool op = afterOp;
            wordStart = afterOp = false;
            if (c == '\\') {
                if (codeAt(i + 1)) {
                    escaped = true;
                } else if (next == '\n') {
                    ++i; // a line continuation joins the lines: the word goes on as it was
                    wordStart = start;
                    afterOp = op;
                } else {
                    ++i;
                }
            } else if (c == '\'') {
                state = wasDollar ? State::Ansi : State::Single;
            } else if (c == '"') {
                state = State::Double;
            } else if (c == '`' || (c == '<' && next == '<') || (wasDollar && c == '(')) {
                lost = true;
            } else if (wasDollar && c == '{') {
                skipName(i);
            } else if (c == '#' && start) {
                state = State::Comment;
            } else if (c == '#' && op) {
                lost = true; // shells differ on whether "#" right after an operator starts a comment
            } else if (c == ' ' || c == '\t' || c == '\n') {
                wordStart = true;
            } else if (std::string_view(";&|()<>").find(c) != std::string_view::npos) {
                afterOp = true;
            } else if (c == '$') {
                dollar = true;
            }
            break;
        }
        }
    }
    // A quote the script leaves open makes it no script a shell runs; nothing is written into it.
    if (!lost && (state == State::Single || state == State::Double || state == State::Ansi))
        std::fill(out.begin(), out.end(), ScriptQuote::Refused);
    return out;
}

// A value written into a script where the script's quoting stands as q, one shell word of it.
// Values of a list are separate words.
void AppendScriptValues(std::string& built, ScriptQuote q, const std::vector<std::string>& values)
{
    for (size_t k = 0; k < values.size(); ++k) {
        const std::string& v = values[k];
        switch (q) {
        case ScriptQuote::Plain:
            if (k > 0) built += ' ';
            built += ShellQuote(v);
            break;
        case ScriptQuote::Single:
            // Within '...' only a quote ends the text: close, an escaped quote, open again.
            if (k > 0) built += "' '";
            for (const char c : v) {
                if (c == '\'') built += "'\\''";
                else built += c;
            }
            break;
        case ScriptQuote::Double:
            // Within "..." a backslash takes away the meaning of $ ` " and itself; a newline is
            // plain text there (a backslash before it would remove it).
            if (k > 0) built += "\" \"";
            for (const char c : v) {
                if (c == '$' || c == '`' || c == '"' || c == '\\') built += '\\';
                built += c;
            }
            break;
        case ScriptQuote::Refused: break;
        }
    }
}

} // namespace

ExecFiles FilesTaken(const std::vector<ExecArg>& args)
{
    ExecFiles taken = ExecFiles::None;
    for (const ExecArg& a : args) {
        for (const ExecArg::Code& c : a.codes) {
            const char code = c.at + 1 < a.text.size() ? a.text[c.at + 1] : '\0';
            if (code == 'F' || code == 'U') return ExecFiles::List;
            if (code == 'f' || code == 'u') taken = ExecFiles::One;
        }
    }
    return taken;
}

namespace {

// A shell script's text with its field codes expanded (see ExpandExecArgs); nullopt when a code
// that gives a value stands where we cannot write it as one word of the script, or in a script
// of a shell whose quoting we do not write.
template <typename FileValues>
std::optional<std::string> ExpandScript(const ExecArg& a, bool posix, const ExecContext& context, const FileValues& fileValues)
{
    const std::vector<ScriptQuote> quotes = posix ? ScriptQuotes(a) : std::vector<ScriptQuote>(a.codes.size(), ScriptQuote::Refused);
    std::string built;
    size_t pos = 0;
    for (size_t j = 0; j < a.codes.size(); ++j) {
        const ExecArg::Code& c = a.codes[j];
        built.append(a.text, pos, c.at - pos);
        if (c.at + 1 >= a.text.size()) return std::nullopt; // a "%" that ends the line
        const char code = a.text[c.at + 1];
        pos = c.at + 2;
        std::vector<std::string> values;
        switch (code) {
        case '%': built += '%'; continue;
        case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': continue; // deprecated: nothing
        case 'f': case 'F': case 'u': case 'U': values = fileValues(code); break;
        case 'c': values.push_back(context.name); break;
        case 'k': values.push_back(context.entryPath); break;
        case 'i': break;
        default: return std::nullopt; // an unknown code
        }
        if (quotes[j] == ScriptQuote::Refused) return std::nullopt;
        if (code == 'i') {
            if (context.icon.empty()) continue;
            built += "--icon ";
            values.push_back(context.icon);
        }
        AppendScriptValues(built, quotes[j], values);
    }
    built.append(a.text, pos);
    return built;
}

} // namespace

std::optional<std::vector<std::string>> ExpandExecArgs(const std::vector<ExecArg>& args, const ExecContext& context)
{
    // The values of a file code: %f and %u the first target, %F and %U every one. %f and %F
    // give a host path as it is and a file: URL as its path, and leave other URLs out.
    auto fileValues = [&](char code) {
        std::vector<std::string> values;
        const bool local = code == 'f' || code == 'F';
        const size_t count = code == 'f' || code == 'u' ? std::min<size_t>(1, context.targets.size()) : context.targets.size();
        for (size_t k = 0; k < count; ++k) {
            const std::string& t = context.targets[k];
            if (!local) {
                values.push_back(context.fileUris && !IsUrl(t) ? FileUrl(t) : t); // the name's own bytes
            } else if (!IsUrl(t)) {
                values.push_back(t);
            } else if (std::string path = HostPathOfFileUrl(t); !path.empty()) {
                values.push_back(std::move(path));
            }
        }
        return values;
    };
    // The program is the entry's own word: a field code there would run a chosen file or a
    // name taken from the entry's text as the program.
    if (args.empty() || !args.front().codes.empty()) return std::nullopt;
    const auto scripts = ScriptArguments(args);
    if (!scripts) return std::nullopt;
    std::vector<std::string> out;
    std::vector<ScriptKind> outKinds; // what each word of out was built as
    for (size_t n = 0; n < args.size(); ++n) {
        const ExecArg& a = args[n];
        outKinds.resize(out.size(), ScriptKind::None);
        if (a.codes.empty()) {
            outKinds.push_back((*scripts)[n]);
            out.push_back(a.text);
            continue;
        }
        if ((*scripts)[n] != ScriptKind::None) {
            // A shell's script: each value is written as one word of the script, quoted for the
            // place where its code stands, so the shell never reads a name as code; the script
            // stays, whatever its codes give.
            auto script = ExpandScript(a, (*scripts)[n] == ScriptKind::Posix, context, fileValues);
            if (!script) return std::nullopt;
            outKinds.push_back((*scripts)[n]);
            out.push_back(std::move(*script));
            continue;
        }
        // Codes that stand for a list of arguments stand alone outside quotes.
        const char lone = a.codes.size() == 1 && !a.codes.front().quoted && a.text.size() == 2 ? a.text[1] : '\0';
        if (lone == 'F' || lone == 'U' || lone == 'f' || lone == 'u') {
            for (auto& v : fileValues(lone)) out.push_back(std::move(v));
            continue;
        }
        if (lone == 'i') {
            if (!context.icon.empty()) {
                out.push_back("--icon");
                out.push_back(context.icon);
            }
            continue;
        }
        std::string built;
        bool dropped = false; // a file code outside quotes with no file to give
        bool coded = false;   // a field code other than %%
        size_t pos = 0;
        for (const ExecArg::Code& c : a.codes) {
            built.append(a.text, pos, c.at - pos);
            if (c.at + 1 >= a.text.size()) return std::nullopt; // a "%" that ends the line
            const char code = a.text[c.at + 1];
            pos = c.at + 2;
            if (code == '%') {
                built += '%';
                continue;
            }
            coded = true;
            std::vector<std::string> values;
            switch (code) {
            case 'F':
            case 'U':
                if (!c.quoted) return std::nullopt; // a list inside a longer argument
                [[fallthrough]];
            case 'f':
            case 'u':
                values = fileValues(code);
                dropped = dropped || (values.empty() && !c.quoted);
                break;
            case 'i':
                if (!c.quoted) return std::nullopt;
                if (!context.icon.empty()) {
                    built += "--icon ";
                    values.push_back(context.icon);
                }
                break;
            case 'c': values.push_back(context.name); break;
            case 'k': values.push_back(context.entryPath); break;
            case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': break; // deprecated: nothing
            default: return std::nullopt; // an unknown code
            }
            // Within quotes the value is a shell word of the quoted text, never text of its own.
            for (size_t k = 0; k < values.size(); ++k) {
                if (k > 0) built += ' ';
                built += c.quoted ? ShellQuote(values[k]) : values[k];
            }
        }
        built.append(a.text, pos);
        // An argument whose codes gave nothing outside quotes (no file, a deprecated code) goes away.
        if (!dropped && !(coded && built.empty() && !a.quoted)) out.push_back(std::move(built));
    }
    // A program whose line names no file code takes the files after its own arguments.
    if (FilesTaken(args) == ExecFiles::None)
        for (auto& v : fileValues('F')) out.push_back(std::move(v));
    if (out.empty()) return std::nullopt;
    // The shells must find their scripts in the expanded line where they were built: a value
    // that vanished (a deprecated code, a file code with no file) or that reads as an option or
    // a shell's name would make another word the script, one written as plain text.
    outKinds.resize(out.size(), ScriptKind::None);
    const auto found = ScriptArguments(out);
    if (!found || *found != outKinds) return std::nullopt;
    return out;
}

std::optional<std::vector<std::string>> ExpandExecLine(std::string_view exec, const ExecContext& context)
{
    const auto split = SplitExecArgs(exec);
    if (!split) return std::nullopt;
    return ExpandExecArgs(*split, context);
}

int64_t StartVerb(std::string_view verb, const std::string& target, const std::string& workingFolder)
{
    // A target is an absolute path or a URL; anything else could be read as an option.
    if (target.empty() || (target.front() != '/' && !IsUrl(target))) return 0;
    QString id = Q(verb);
    QString action;
    const qsizetype colon = id.lastIndexOf(u':');
    if (colon > 0 && id.left(colon).endsWith(QStringLiteral(".desktop"))) {
        action = id.mid(colon + 1);
        id.truncate(colon);
    }
    const AppIndex index = LoadApps();
    const AppEntry* app = index.Find(id);
    if (!app) return 0;
    const QHash<QString, QString>* group = &app->Main();
    if (!action.isEmpty()) {
        if (!ListValue(app->Main().value(QStringLiteral("Actions"))).contains(action)) return 0;
        group = app->file.Group(QStringLiteral("Desktop Action ") + action);
        if (!group) return 0;
    }
    ExecContext ctx;
    ctx.targets = {target};
    ctx.name = U(Localized(app->Main(), QStringLiteral("Name")));
    ctx.icon = U(Localized(app->Main(), QStringLiteral("Icon")));
    ctx.entryPath = U(app->path);
    auto argv = ExpandExecLine(U(UnescapeValue(group->value(QStringLiteral("Exec")).trimmed())), ctx);
    if (!argv) return 0;
    // The program, its arguments and the folders stay the host's bytes all the way: a target
    // whose name is not UTF-8 reaches the program as the name on the disk.
    std::string program = EntryProgram(argv->front());
    if (program.empty()) return 0;
    std::vector<std::string> args(argv->begin() + 1, argv->end());
    if (IsTrue(app->Main(), QStringLiteral("Terminal"))) {
        // A program that wants a terminal gets the desktop's own (Debian's alternative takes
        // the program and its arguments after -e, as xterm does); without one, started
        // detached it would run where nobody sees it.
        const std::string terminal = FindOnPath("x-terminal-emulator");
        if (terminal.empty()) return 0;
        args.insert(args.begin(), {"-e", program});
        program = terminal;
    }
    std::string wd = workingFolder;
    const QString path = app->Main().value(QStringLiteral("Path")).trimmed();
    if (!path.isEmpty()) wd = U(UnescapeValue(path)); // the entry's own working folder wins
    return StartDetached(program, args, wd);
}

// ---------------------------------------------------------------- file manager

bool AskFileManagerProperties(const std::string& hostPath)
{
    // A connection of our own, dropped again when there is no bus, so that a bus that starts
    // later is found on the next request.
    static const QString kName = QStringLiteral("kavrel-shell");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kName);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(kName);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
    const std::string url = FileUrl(hostPath);
    call << QStringList{QString::fromLatin1(url.data(), static_cast<qsizetype>(url.size()))} << QString();
    // The window opens on its own; the answer only says the request was taken.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// ---------------------------------------------------------------- templates and files

std::string TemplatesFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TemplatesLocation);
    // xdg-user-dirs turns a folder off by pointing it at the home folder.
    if (folder.isEmpty() || QDir(folder) == QDir::home()) return {};
    return U(QDir::cleanPath(folder));
}

std::vector<std::string> TemplateNames(const std::string& hostFolder)
{
    std::vector<std::string> names;
    if (hostFolder.empty()) return names;
    const QStringList entries = QDir(Q(hostFolder)).entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& e : entries) names.push_back(U(e));
    std::sort(names.begin(), names.end());
    return names;
}

HostError CopyToNewFile(const std::string& hostSource, const std::string& hostTarget)
{
    std::string bytes;
    if (const int err = host::ReadWholeFile(hostSource, bytes, kMaxTemplateBytes)) return ErrorOf(err);
    // Claim the name first, so that a file another program made there is never replaced,
    // then fill it through the atomic writer; a failed fill takes the claim back.
    if (const int err = host::CreateNewFile(hostTarget)) return ErrorOf(err);
    if (const int err = host::WriteFileAtomic(hostTarget, bytes)) {
        host::RemoveFile(hostTarget);
        return ErrorOf(err);
    }
    return HostError::None;
}

bool HostFolderExists(const std::string& hostPath)
{
    // By the host's bytes: a folder whose name is not UTF-8 is opened as a folder.
    host::EntryStat st;
    return !hostPath.empty() && host::StatPath(hostPath, st) == 0 && st.IsFolder();
}

std::string CurrentFolder()
{
    // The host's own bytes: a folder whose name is not UTF-8 stays a folder that can be entered.
    std::string folder(4096, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE || folder.size() >= (size_t{1} << 20)) return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    return folder;
}

PathFacts FactsOfPath(const std::string& hostPath)
{
    // Asked of the host's own bytes: a name that is not UTF-8 has its facts like any other.
    PathFacts f;
    host::EntryStat st;
    if (hostPath.empty() || host::StatPath(hostPath, st) != 0) return f;
    f.exists = true;
    f.folder = st.IsFolder();
    f.readOnly = !st.OwnerCanWrite();
    const std::string_view trimmed = std::string_view(hostPath).substr(0, hostPath.find_last_not_of('/') + 1);
    const size_t slash = trimmed.rfind('/');
    f.hidden = slash != std::string_view::npos && slash + 1 < trimmed.size() && trimmed[slash + 1] == '.';
    f.size = f.folder ? 0 : static_cast<int64_t>(st.size);
    f.created = st.hasBirth ? st.born.seconds : 0;
    f.modified = st.written.seconds;
    f.accessed = st.accessed.seconds;
    return f;
}

std::string GraphicalApplicationOf(std::string_view mimeType)
{
    const TypeVerbs tv = VerbsOfType(mimeType);
    const AppIndex index = LoadApps();
    auto graphical = [&](const std::string& verb) {
        // Applications only, never one of their actions.
        const AppEntry* app = verb.find(':') == std::string::npos ? index.Find(Q(verb)) : nullptr;
        return app && !IsTrue(app->Main(), QStringLiteral("Terminal"));
    };
    if (!tv.defaultVerb.empty() && graphical(tv.defaultVerb)) return tv.defaultVerb;
    for (const DesktopVerb& v : tv.verbs)
        if (graphical(v.verb)) return v.verb;
    return {};
}

std::string ExecOfApplication(std::string_view id)
{
    const AppIndex index = LoadApps();
    const AppEntry* app = index.Find(Q(id));
    return app ? U(UnescapeValue(app->Main().value(QStringLiteral("Exec")).trimmed())) : std::string();
}

} // namespace platform
