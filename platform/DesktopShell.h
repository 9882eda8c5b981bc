// The desktop's shell databases and services, as the programs' shell module needs them:
// MIME types of names (QMimeDatabase), applications from desktop entries over XDG_DATA_HOME and
// XDG_DATA_DIRS, the MIME-apps associations and defaults (mimeapps.list), starting an
// application's Exec line as an argument list (ExecLine.h expands it), the file manager's
// properties window over D-Bus, and the user's Templates folder. Paths here are host paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One thing a type can be opened with: an application ("viewer.desktop") or one of its
// actions ("viewer.desktop:edit"). The caption is the entry's Name in the user's language.
struct DesktopVerb {
    std::string verb;
    std::string caption;
    std::string icon;
};

struct TypeVerbs {
    std::vector<DesktopVerb> verbs; // each application followed by its actions
    std::string defaultVerb;        // the type's default application, "" when none is set
};

// The MIME type a file name has by its name alone; "" when the database knows no type for it.
std::string MimeTypeOfName(std::string_view fileName);
// The MIME type of a host file as the desktop finds it: by its name, and by its first bytes
// where the name says nothing or too much (a picture named without an extension). Anything
// but a regular file is typed by its name alone, never opened for a wait. "" when neither
// tells a type.
std::string MimeTypeOfFile(const std::string& hostPath);
// The type's description in the default locale's language (Japanese once the program installed
// Qt's Japanese, QtTranslations.h) where the MIME database has one; "" for an unknown type.
std::string MimeTypeDescription(std::string_view mimeType);

// The applications of a MIME type (then of the types it is a kind of, short of
// "application/octet-stream", which every type is a kind of) in the MIME-apps order, with the
// default application named by the mimeapps.list files, if any is installed. Added and removed
// associations of a mimeapps.list in a data folder reach only the applications installed in
// that folder or one after it. URL schemes are the types "x-scheme-handler/<scheme>".
TypeVerbs VerbsOfType(std::string_view mimeType);
// The application that shows a type in a window of its own: the type's default application,
// else the first of its applications, whose entry does not ask for a terminal (a text browser
// started for a web page shows nothing on a desktop). "" when there is none.
std::string GraphicalApplicationOf(std::string_view mimeType);
// The Exec value of an installed application ("viewer.desktop"), string escapes undone; "" when
// no usable entry has that ID.
std::string ExecOfApplication(std::string_view id);

// A desktop-entry value with its string escapes (\s \n \t \r \\) undone; any other backslash
// stays, for the Exec quoting rules that come after.
std::string UnescapeDesktopValue(std::string_view value);

// Starts a verb (see DesktopVerb) on one target, detached, in the working folder; the started
// process's id, 0 when the verb names no usable entry or the program could not be started.
// A target is an absolute host path or a URL with a scheme.
int64_t StartVerb(std::string_view verb, const std::string& target, const std::string& workingFolder);

// Asks the file manager (org.freedesktop.FileManager1 on the session bus) to show the item's
// properties; false when there is no bus, no such service or it answered with an error.
bool AskFileManagerProperties(const std::string& hostPath);

// The user's Templates folder (xdg-user-dirs), "" when it is not set up.
std::string TemplatesFolder();
// The regular files in a folder (no hidden ones), names in byte order.
std::vector<std::string> TemplateNames(const std::string& hostFolder);

// How a host operation failed, for the caller's own message.
enum class HostError { None, NotFound, AccessDenied, Exists, DiskFull, Other };
// Copies a regular file to a new file (never replacing one); the new file is removed again
// when the copy fails part way.
HostError CopyToNewFile(const std::string& hostSource, const std::string& hostTarget);
// Whether a folder exists at the host path.
bool HostFolderExists(const std::string& hostPath);
// The process's current folder.
std::string CurrentFolder();

// What the properties window shows of an entry.
struct PathFacts {
    bool exists = false;
    bool folder = false;
    bool readOnly = false;
    bool hidden = false;
    int64_t size = 0;
    int64_t created = 0;  // seconds since 1970, 0 when the file system keeps no birth time
    int64_t modified = 0;
    int64_t accessed = 0;
};
PathFacts FactsOfPath(const std::string& hostPath);

} // namespace platform
