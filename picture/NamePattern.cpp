#include "NamePattern.h"

#include "modStdLib.h"
#include "modStrings.h"

#include <QList>
#include <QString>

namespace {

std::u32string Ucs4(std::string_view text)
{
    const QList<uint> cps = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUcs4();
    return std::u32string(cps.begin(), cps.end());
}

// One bracket list at p (just after "["); the position after "]" or npos when unclosed.
size_t MatchList(const std::u32string& pat, size_t p, char32_t c, bool& hit)
{
    bool negate = false;
    if (p < pat.size() && pat[p] == U'!') {
        negate = true;
        ++p;
    }
    bool found = false;
    while (p < pat.size() && pat[p] != U']') {
        const char32_t lo = pat[p];
        if (p + 2 < pat.size() && pat[p + 1] == U'-' && pat[p + 2] != U']') {
            const char32_t hi = pat[p + 2];
            if (lo <= c && c <= hi) found = true;
            p += 3;
        } else {
            if (lo == c) found = true;
            ++p;
        }
    }
    if (p >= pat.size()) return std::u32string::npos;
    hit = negate ? !found : found;
    return p + 1;
}

// One token at pi against character c: true when it matches, with the position after it.
// False for an unclosed list, which never matches.
bool TokenMatches(const std::u32string& pat, size_t pi, char32_t c, size_t& next)
{
    const char32_t pc = pat[pi];
    if (pc == U'?') {
        next = pi + 1;
        return true;
    }
    if (pc == U'#') {
        next = pi + 1;
        return c >= U'0' && c <= U'9';
    }
    if (pc == U'[') {
        bool hit = false;
        next = MatchList(pat, pi + 1, c, hit);
        return next != std::u32string::npos && hit;
    }
    next = pi + 1;
    return c == pc;
}

// Every token but "*" takes exactly one character, so the last "*" is the only point to go
// back to: linear in the pattern times the name, whatever the stars.
bool Like(const std::u32string& s, const std::u32string& pat)
{
    size_t si = 0, pi = 0;
    size_t starP = std::u32string::npos, starS = 0;
    while (si < s.size()) {
        size_t next = 0;
        if (pi < pat.size() && pat[pi] == U'*') {
            starP = ++pi;
            starS = si;
        } else if (pi < pat.size() && TokenMatches(pat, pi, s[si], next)) {
            pi = next;
            ++si;
        } else if (starP != std::u32string::npos) {
            pi = starP;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < pat.size() && pat[pi] == U'*') ++pi;
    return pi == pat.size();
}

} // namespace

bool LikeMatch(std::string_view name, std::string_view pattern)
{
    return Like(Ucs4(name), Ucs4(pattern));
}

std::string PicTypeMatchName(std::string_view path) { return LCaseAscii(PathFileName(path)); }
