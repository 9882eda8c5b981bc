// The Exec lines of desktop entries: split by the desktop-entry quoting rules, field codes
// expanded into a program and its arguments as the desktop expands them, values written into
// the script of a shell's -c as words of that script, so that a file name is never run as code.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether a target is a URL rather than a path: a scheme of two characters or more before a
// ":" ("C:" is never one).
bool IsUrl(std::string_view target);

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
// neither does a place in a script that we do not follow (a comment, the inside of $'...',
// $( ), backquotes, a here-document, right after a backslash or "$", anywhere after one of
// those but $'...', and anywhere after a $'...' holding \', whose end shells read
// differently): such a line is refused. Text after any other $'...' is followed as after a
// quoted text (in "$'\t'%f" the quoted value ends the word $'\t' begins). %f and %u take
// the first target, %F and %U every one, as separate words (blank-separated within quotes); %f
// and %F give the local path of a file: URL and leave other URLs out. A line without a file
// code gets the targets appended as %F gives them.
// nullopt for an unknown field code, %F, %U or %i outside quotes inside a longer argument, a
// field code in the program's own word or in an option word of a shell, a script we refuse
// (one that ends inside a quote too, even past a place whose quoting we stopped following), or
// a line that expands to nothing.
std::optional<std::vector<std::string>> ExpandExecArgs(const std::vector<ExecArg>& args, const ExecContext& context);
// The same for an Exec value; nullopt also when it is malformed.
std::optional<std::vector<std::string>> ExpandExecLine(std::string_view exec, const ExecContext& context);

} // namespace platform
