// The check both Exec-line targets make of an expanded command line: a file name reaches the
// program only whole, as one argument or as the shell-quoted word inside a quoted argument,
// and never as (part of) the program; in the script a shell runs (sh -c "..."), a file name is
// text of one word of the script as the shell reads it, every byte of it quoted, never syntax.
// The files carry a marker that the check looks for.
#pragma once

#include "ExecLine.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel_fuzz {

// The marker; a line (or an entry's name or icon) that holds its first byte is not checked.
inline constexpr std::string_view kFileMarker = "\x01M";
inline bool Unmarked(std::string_view text)
{
    return text.find(kFileMarker.front()) == std::string_view::npos;
}

// ---- a reader of POSIX shell scripts, written apart from the expander it checks

// One byte of a word as the shell reads it: literal when quoting or an escape made it so.
struct ShellByte {
    char c;
    bool literal;
    size_t at; // its offset in the script
};

struct ShellReading {
    std::vector<std::vector<ShellByte>> words;
    std::vector<size_t> unread; // offsets the reader gives no meaning to: comments, and all
                                // from the first construct it does not follow
};

// The offset of the "}" that ends "{name}" at `brace`; 0 when no plain name stands there.
inline size_t BracedName(std::string_view s, size_t brace)
{
    size_t j = brace + 1;
    while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
    return j > brace + 1 && j < s.size() && s[j] == '}' ? j : 0;
}

// Reads a script: quotes, escapes, blanks and operators, comments, $'...' to its end. From a
// command substitution, backquotes, parameter braces, a here-document, a $'...' holding \' or
// a "#" after an operator on, it reads nothing: every later offset is unread.
inline ShellReading ReadShellScript(std::string_view s)
{
    ShellReading r;
    std::vector<ShellByte> word;
    bool inWord = false;
    auto end = [&] {
        if (inWord) r.words.push_back(word);
        word.clear();
        inWord = false;
    };
    auto giveUp = [&](size_t from) {
        end(); // the word read so far stands as read
        for (size_t k = from; k < s.size(); ++k) r.unread.push_back(k);
    };
    bool afterOperator = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        const bool op = afterOperator;
        afterOperator = false;
        if (c == '\\') {
            if (next == '\n') {
                ++i;
                continue;
            }
            if (i + 1 >= s.size()) return giveUp(i), r;
            inWord = true;
            word.push_back({next, true, i + 1});
            ++i;
        } else if (c == '\'') {
            inWord = true;
            const size_t before = word.size(); // an open quote reads as nothing
            size_t j = i + 1;
            while (j < s.size() && s[j] != '\'') {
                word.push_back({s[j], true, j});
                ++j;
            }
            if (j >= s.size()) return word.resize(before), giveUp(i), r;
            i = j;
        } else if (c == '"') {
            inWord = true;
            const size_t before = word.size();
            size_t j = i + 1;
            for (; j < s.size() && s[j] != '"'; ++j) {
                const char d = s[j];
                const char dn = j + 1 < s.size() ? s[j + 1] : '\0';
                if (d == '\\' && (dn == '$' || dn == '`' || dn == '"' || dn == '\\')) {
                    word.push_back({dn, true, j + 1});
                    ++j;
                } else if (d == '\\' && dn == '\n') {
                    ++j;
                } else if (d == '$' && dn == '{' && BracedName(s, j + 1) != 0) {
                    for (const size_t e = BracedName(s, j + 1); j <= e; ++j) word.push_back({s[j], false, j});
                    --j;
                } else if (d == '`' || (d == '$' && (dn == '(' || dn == '{'))) {
                    return giveUp(j), r; // what came before stands as read
                } else {
                    // A "$" before a name expands; it is no literal text.
                    word.push_back({d, d != '$', j});
                }
            }
            if (j >= s.size()) return word.resize(before), giveUp(i), r;
            i = j;
        } else if (c == '$' && next == '{' && BracedName(s, i + 1) != 0) {
            inWord = true;
            for (const size_t e = BracedName(s, i + 1); i <= e; ++i) word.push_back({s[i], false, i});
            --i;
        } else if (c == '$' && next == '\'') {
            // $'...' ends at the first quote no backslash escapes in the shells that have it
            // (bash, zsh, ksh), at its first quote in those that have not (dash: "$" and a
            // single-quoted text): the same quote unless a backslash escapes one, where the
            // reading stops. Its bytes are the entry's text, never a file's.
            size_t close = i + 2;
            while (close < s.size() && s[close] != '\'' && !(s[close] == '\\' && close + 1 < s.size() && s[close + 1] == '\''))
                close += s[close] == '\\' ? 2 : 1;
            if (close >= s.size() || s[close] != '\'') return giveUp(i), r;
            inWord = true;
            for (; i <= close; ++i) word.push_back({s[i], false, i});
            --i;
        } else if (c == '`' || (c == '$' && (next == '(' || next == '{')) || (c == '<' && next == '<')) {
            return giveUp(i), r;
        } else if (c == '#' && !inWord) {
            if (op) return giveUp(i), r;
            while (i < s.size() && s[i] != '\n') r.unread.push_back(i++);
            end();
        } else if (c == ' ' || c == '\t' || c == '\n') {
            end();
        } else if (std::string_view(";&|()<>").find(c) != std::string_view::npos) {
            end();
            afterOperator = true;
        } else {
            inWord = true;
            word.push_back({c, false, i});
        }
    }
    end();
    return r;
}

// True when every marker in a script belongs to a whole file name that lies within one word,
// each of its bytes literal.
inline bool ScriptHoldsFilesAsWords(std::string_view script, const std::vector<std::string>& files)
{
    if (Unmarked(script)) return true;
    const ShellReading r = ReadShellScript(script);
    for (const size_t at : r.unread)
        if (script[at] == kFileMarker.front()) return false;
    std::vector<bool> covered(script.size(), false);
    for (const auto& w : r.words) {
        std::string text;
        for (const ShellByte& b : w) text += b.c;
        for (const std::string& f : files) {
            if (f.empty()) continue;
            for (size_t at = text.find(f); at != std::string::npos; at = text.find(f, at + 1)) {
                const bool literal = std::all_of(w.begin() + static_cast<std::ptrdiff_t>(at),
                                                 w.begin() + static_cast<std::ptrdiff_t>(at + f.size()),
                                                 [](const ShellByte& b) { return b.literal; });
                if (!literal) continue;
                for (size_t k = at; k < at + f.size(); ++k)
                    if (w[k].at < covered.size()) covered[w[k].at] = true;
            }
        }
    }
    for (size_t i = 0; i < script.size(); ++i)
        if (script[i] == kFileMarker.front() && !covered[i]) return false;
    return true;
}

// Which words of a line are a shell's script: the first operand after a shell's options when
// one of them is -c. Shells whose quoting is not the POSIX one give 2, POSIX ones 1.
inline std::vector<int> ScriptWords(const std::vector<std::string>& line)
{
    static const std::vector<std::string_view> posix = {"sh",   "bash", "rbash", "dash", "zsh", "ksh",  "ksh93", "mksh",
                                                        "lksh", "pdksh", "oksh", "ash",  "yash", "posh", "hush"};
    static const std::vector<std::string_view> other = {"fish", "csh", "tcsh", "rc", "es", "nu", "elvish",
                                                        "xonsh", "pwsh", "ion", "osh", "ysh", "murex"};
    std::vector<int> kinds(line.size(), 0);
    for (size_t k = 0; k < line.size(); ++k) {
        const std::string_view name = std::string_view(line[k]).substr(line[k].rfind('/') == std::string::npos ? 0 : line[k].rfind('/') + 1);
        const bool isPosix = std::find(posix.begin(), posix.end(), name) != posix.end();
        const bool isOther = std::find(other.begin(), other.end(), name) != other.end();
        if (!isPosix && !isOther) continue;
        bool command = false;
        size_t i = k + 1;
        for (; i < line.size(); ++i) {
            const std::string& w = line[i];
            if (w == "--" || w == "-") {
                ++i;
                break;
            }
            if (w.size() < 2 || (w[0] != '-' && w[0] != '+')) break;
            if (w == "--command") command = true;
            else if (w == "--rcfile" || w == "--init-file" || w == "--emulate") ++i;
            else if (!(w[0] == '-' && w[1] == '-'))
                for (size_t j = 1; j < w.size(); ++j) {
                    if (w[j] == 'c') command = true;
                    else if (w[j] == 'o' || w[j] == 'O') ++i;
                }
        }
        if (command && i < line.size()) kinds[i] = isPosix ? 1 : 2;
    }
    return kinds;
}

// The text with every occurrence of `whole` taken out, again until none is left (one that a
// removal brings together goes too), as erasing the first occurrence until none is found leaves
// it, in one pass: the kept text is a stack, each byte pushed with the state of the pattern's
// matching automaton after it; a completed match pops the pattern off, and the byte after it
// goes on from the state stored before. Time linear in the text (and 256 states a pattern byte).
inline std::string RemoveEvery(std::string_view text, std::string_view whole)
{
    if (whole.empty()) return std::string(text);
    const size_t m = whole.size();
    // next[k * 256 + c]: the bytes matched after byte c when k were matched.
    std::vector<uint32_t> next(m * 256, 0);
    next[static_cast<unsigned char>(whole[0])] = 1;
    for (size_t k = 1, back = 0; k < m; ++k) {
        std::copy_n(next.begin() + static_cast<std::ptrdiff_t>(back * 256), 256, next.begin() + static_cast<std::ptrdiff_t>(k * 256));
        const unsigned char c = static_cast<unsigned char>(whole[k]);
        next[k * 256 + c] = static_cast<uint32_t>(k + 1);
        back = next[back * 256 + c];
    }
    std::string kept;
    std::vector<uint32_t> matched; // after each kept byte
    kept.reserve(text.size());
    matched.reserve(text.size());
    for (const char c : text) {
        const uint32_t k = next[(matched.empty() ? 0 : matched.back()) * 256 + static_cast<unsigned char>(c)];
        kept.push_back(c);
        matched.push_back(k);
        if (k == m) {
            kept.resize(kept.size() - m);
            matched.resize(matched.size() - m);
        }
    }
    return kept;
}

// True when every marker in the line belongs to a whole file name.
inline bool FilesOnlyWhole(const std::vector<std::string>& line, const std::vector<std::string>& files)
{
    const std::vector<int> scripts = ScriptWords(line);
    for (size_t i = 0; i < line.size(); ++i) {
        if (i > 0 && scripts[i] == 1) {
            if (!ScriptHoldsFilesAsWords(line[i], files)) return false;
            continue;
        }
        if (i > 0 && scripts[i] == 2) {
            if (!Unmarked(line[i])) return false;
            continue;
        }
        std::string rest = line[i];
        if (i > 0) {
            // The longest forms first: a short name's quoted form may overlap the end of a
            // longer one's.
            std::vector<std::string> forms;
            for (const auto& f : files) {
                forms.push_back(platform::ShellQuote(f));
                forms.push_back(f);
            }
            std::stable_sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
            for (const std::string& whole : forms) rest = RemoveEvery(rest, whole);
        }
        if (rest.find(kFileMarker) != std::string::npos) return false;
    }
    return true;
}

} // namespace kavrel_fuzz
