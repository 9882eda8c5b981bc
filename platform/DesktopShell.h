// The desktop's shell databases and services, as the programs' shell module needs them:
// MIME types of names (QMimeDatabase), applications from desktop entries over XDG_DATA_HOME and
// XDG_DATA_DIRS, the MIME-apps associations and defaults (mimeapps.list), starting an
// application's Exec line as an argument list, the file manager's properties window over D-Bus,
// and the user's Templates folder. Paths here are host paths.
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

// One argument of an Exec value, quoting undone, field codes as written; quoted when some of
// it stood in quotes. A "%" anywhere, within quotes too, begins a field code with the
// character after it (a backslash outside quotes makes it a plain "%"); each code keeps its
// place in the text and whether it stood within quotes.
struct ExecArg {
    struct Code {
        size_t at = 0; // offset of its "%" in text
        bool quoted = false;
    };
    std::string text;
    bool quoted = false;
    std::vector<Code> codes;
};
// Splits an Exec value (string escapes already undone) by the desktop-entry quoting rules;
// nullopt when it is malformed (an open quote, a trailing backslash) or names no program (none
// at all, an empty one, or one holding "=").
std::optional<std::vector<ExecArg>> SplitExecArgs(std::string_view exec);
// The same, the arguments' texts only.
std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec);

// The text a POSIX shell reads back as the one word s: s in single quotes, each single quote
// of s written '\''.
std::string ShellQuote(std::string_view s);

// Which file field codes a split Exec line holds: none, one file at a time (%f, %u), or a
// list of files (%F, %U).
enum class ExecFiles { None, One, List };
ExecFiles FilesTaken(const std::vector<ExecArg>& args);

struct ExecContext {
    std::vector<std::string> targets; // absolute host paths or URLs, as they are to be passed
    std::string name;                 // %c
    std::string icon;                 // %i
    std::string entryPath;            // %k
    bool fileUris = false;            // %u and %U give host paths as file: URIs, else as they are
};
// The program and its arguments for split Exec arguments, field codes expanded as the desktop
// expands them: a code's value goes into the Exec text in its shell-quoted form, and the text
// is then split by the quoting rules. A code outside quotes so gives its value as it is
// ("--file=%f" gives "--file=<path>"; %F and %U standing alone one argument per target); a
// code within quotes gives the value's shell-quoted form inside the quoted argument.
// The script of a shell (the word after the options of sh, bash, dash, zsh, ... when one of
// them is -c, wherever the shell stands in the line: "env X=1 sh -c ...") is read by the
// shell's own quoting: each value becomes one word of the script as the shell parses it,
// whether its code stands outside the script's quotes (a single-quoted word), within '...'
// (each quote written '\'') or within "..." ($ ` " \ escaped), so that a file name is never
// run. A script of a shell with other quoting rules (fish, csh, ...) takes no value, and
// neither does a place in a script that we do not follow (a comment, $'...', $( ), backquotes,
// a here-document, right after a backslash or "$", or anywhere after one of those): such a
// line is refused. %f and %u take the first target, %F and %U every one, as separate words
// (blank-separated within quotes); %f and %F give the local path of a file: URL and leave
// other URLs out. A line without a file code gets the targets appended as %F gives them.
// nullopt for an unknown field code, %F, %U or %i outside quotes inside a longer argument, a
// field code in the program's own word or in an option word of a shell, a script we refuse,
// or a line that expands to nothing.
std::optional<std::vector<std::string>> ExpandExecArgs(const std::vector<ExecArg>& args, const ExecContext& context);
// The same for an Exec value; nullopt also when it is malformed.
std::optional<std::vector<std::string>> ExpandExecLine(std::string_view exec, const ExecContext& context);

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
