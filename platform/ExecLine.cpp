#include "ExecLine.h"

#include "TextCodec.h"

#include <algorithm>
#include <cctype>

namespace platform {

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

// How a field code's value is written where the code stands: in an argument of the line, or in
// a POSIX shell script by the script's own quoting.
enum class ValueForm {
    Raw,    // outside quotes in an argument of the line: the value as it is
    Word,   // within the line's quotes, or outside a script's quotes: one single-quoted word
    Single, // within a script's '...'
    Double, // within a script's "..."
    Refused // somewhere we do not write into: a comment, within $'...', a substitution, a
            // here-document, right after a backslash or a "$", or after text whose quoting we
            // cannot follow
};

// The quoting in force at each field code of a script (codes as SplitExecArgs found them in
// its text). What we follow is what every POSIX shell agrees on: '...' and "..." quotes,
// backslash escapes, comments from a "#" that starts a word, "${name}", and where $'...' ends:
// a shell with $'...' (bash, zsh, ksh) ends it at the first quote that no backslash escapes, one
// without (dash) reads "$" and a single-quoted text that ends at the first quote; the two agree
// unless a backslash escapes a quote. A code within $'...' takes no value (its escapes would
// change the value), and after a \' there no value is written. A command or arithmetic
// substitution, backquotes, a here-document and a "#" right after an operator are read
// differently by different shells or need a parser of their own; from there on no value is
// written into the script.
std::vector<ValueForm> ScriptQuotes(const ExecArg& script)
{
    enum class State { Plain, Single, Double, Ansi, Comment };
    const std::string& t = script.text;
    std::vector<ValueForm> out;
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
            out.push_back(ValueForm::Refused);
            ++code;
            ++i;
            escaped = dollar = afterOp = wordStart = false;
            continue;
        }
        if (codeAt(i)) {
            ValueForm q = ValueForm::Refused;
            if (escaped || dollar) lost = true;
            if (!lost && state != State::Ansi && state != State::Comment) {
                q = state == State::Plain ? ValueForm::Word : state == State::Single ? ValueForm::Single : ValueForm::Double;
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
        // Once lost, no code takes a value any more, but the quotes are still followed: the
        // script must not end inside one.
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
    // A quote the script leaves open makes it no script a shell runs; nothing is written into
    // it, also where its quoting was not followed to the end.
    if (state == State::Single || state == State::Double || state == State::Ansi)
        std::fill(out.begin(), out.end(), ValueForm::Refused);
    return out;
}

// A code's values written in the form its place takes; the values of a list are separate words
// (blank-separated, within a script's quotes too).
void AppendValues(std::string& built, ValueForm form, const std::vector<std::string>& values)
{
    for (size_t k = 0; k < values.size(); ++k) {
        const std::string& v = values[k];
        switch (form) {
        case ValueForm::Raw:
            if (k > 0) built += ' ';
            built += v;
            break;
        case ValueForm::Word:
            if (k > 0) built += ' ';
            built += ShellQuote(v);
            break;
        case ValueForm::Single:
            // Within '...' only a quote ends the text: close, an escaped quote, open again.
            if (k > 0) built += "' '";
            for (const char c : v) {
                if (c == '\'') built += "'\\''";
                else built += c;
            }
            break;
        case ValueForm::Double:
            // Within "..." a backslash takes away the meaning of $ ` " and itself; a newline is
            // plain text there (a backslash before it would remove it).
            if (k > 0) built += "\" \"";
            for (const char c : v) {
                if (c == '$' || c == '`' || c == '"' || c == '\\') built += '\\';
                built += c;
            }
            break;
        case ValueForm::Refused: break;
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

// What one field code gives, wherever it stands.
struct FieldValue {
    enum Kind { Percent, Deprecated, Files, Text } kind = Text;
    std::vector<std::string> values; // the words it gives
    bool icon = false;               // %i of an entry with an icon: "--icon " comes before its value
};

// The value of the code letter: "%%" a plain "%"; the deprecated codes nothing; %f and %u the
// first target, %F and %U every one (fileValues); %c the entry's name, %k its path, %i its
// icon (nothing when it has none). nullopt for an unknown code.
template <typename FileValues>
std::optional<FieldValue> ValueOf(char code, const ExecContext& context, const FileValues& fileValues)
{
    FieldValue f;
    switch (code) {
    case '%': f.kind = FieldValue::Percent; break;
    case 'd': case 'D': case 'n': case 'N': case 'v': case 'm': f.kind = FieldValue::Deprecated; break;
    case 'f': case 'F': case 'u': case 'U':
        f.kind = FieldValue::Files;
        f.values = fileValues(code);
        break;
    case 'c': f.values.push_back(context.name); break;
    case 'k': f.values.push_back(context.entryPath); break;
    case 'i':
        if (!context.icon.empty()) {
            f.icon = true;
            f.values.push_back(context.icon);
        }
        break;
    default: return std::nullopt;
    }
    return f;
}

// The one walk over an argument's field codes, for plain arguments and scripts alike: the text
// between codes is kept, "%%" gives a "%", and every other code's value is written in the form
// that form(j, code, value) chooses for the j-th code (nothing for a deprecated code, "--icon "
// before an icon). nullopt for a "%" that ends the line, an unknown code, or a code whose form
// is Refused.
template <typename FileValues, typename Form>
std::optional<std::string> ExpandCodes(const ExecArg& a, const ExecContext& context, const FileValues& fileValues, const Form& form)
{
    std::string built;
    size_t pos = 0;
    for (size_t j = 0; j < a.codes.size(); ++j) {
        const ExecArg::Code& c = a.codes[j];
        built.append(a.text, pos, c.at - pos);
        if (c.at + 1 >= a.text.size()) return std::nullopt; // a "%" that ends the line
        const char code = a.text[c.at + 1];
        pos = c.at + 2;
        const std::optional<FieldValue> f = ValueOf(code, context, fileValues);
        if (!f) return std::nullopt; // an unknown code
        if (f->kind == FieldValue::Percent) {
            built += '%';
            continue;
        }
        const ValueForm written = form(j, code, *f);
        if (written == ValueForm::Refused) return std::nullopt;
        if (f->icon) built += "--icon ";
        AppendValues(built, written, f->values);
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
            // A deprecated code gives nothing wherever it stands; any other value only where the
            // script's quoting is followed, in a shell whose quoting we write.
            const std::vector<ValueForm> forms = (*scripts)[n] == ScriptKind::Posix ? ScriptQuotes(a) : std::vector<ValueForm>(a.codes.size(), ValueForm::Refused);
            auto script = ExpandCodes(a, context, fileValues, [&](size_t j, char, const FieldValue& f) {
                return f.kind == FieldValue::Deprecated ? ValueForm::Raw : forms[j];
            });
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
        bool dropped = false; // a file code outside quotes with no file to give
        bool coded = false;   // a field code other than %%
        auto built = ExpandCodes(a, context, fileValues, [&](size_t j, char code, const FieldValue& f) {
            const bool quoted = a.codes[j].quoted;
            coded = true;
            // A list (%F, %U) or the icon's two words inside a longer argument.
            if ((code == 'F' || code == 'U' || code == 'i') && !quoted) return ValueForm::Refused;
            if (f.kind == FieldValue::Files) dropped = dropped || (f.values.empty() && !quoted);
            // Within quotes the value is a shell word of the quoted text, never text of its own.
            return quoted ? ValueForm::Word : ValueForm::Raw;
        });
        if (!built) return std::nullopt;
        // An argument whose codes gave nothing outside quotes (no file, a deprecated code) goes away.
        if (!dropped && !(coded && built->empty() && !a.quoted)) out.push_back(std::move(*built));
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

} // namespace platform
