#include "DesktopShell.h"

#include "ExecLine.h"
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

// ---------------------------------------------------------------- values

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
