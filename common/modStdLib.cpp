/*
 * Splits and joins Windows-style paths, orders names for display, formats numbers and sizes, and
 * carries out file and folder work on the host system. The path-splitting functions work on text
 * alone and build on PathRootName. The disk functions first turn the Windows path into a host
 * path, where an empty result counts as failure, and then work on that host path. The try blocks
 * turn an exception into the function's ordinary failure value, so callers test results there. The
 * collator is the one object kept between calls.
 */
#include "modStdLib.h"

#include "DiskAccess.h"
#include "DriveTable.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "TextCodec.h"
#include "modStrings.h"

#include <QAbstractButton>

#include "HostFile.h"

#include <unicode/ucol.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using kvdisk::Host;
namespace host = platform::host;

namespace {

bool EndsWithDll(std::string_view s)
{
    // A bare ".dll" has no base name and does not count, hence the test for more than four
    // characters.
    if (s.size() <= 4) return false;
    std::string tail(s.substr(s.size() - 4));
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".dll";
}

bool StartsUnc(std::string_view p) { return p.size() >= 2 && p[0] == '\\' && p[1] == '\\'; }

// ---- name order ----

const UCollator* JaCollator()
{
    // Opened once, on first use, and kept for the life of the program. A failed open is remembered
    // as null too, and TextComp then falls back to code-unit order.
    static UCollator* const collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("ja", &status);
        if (U_FAILURE(status)) {
            if (c) ucol_close(c);
            return static_cast<UCollator*>(nullptr);
        }
        // Secondary strength ignores differences such as letter case, so "A" and "a" compare equal
        // here. FileNameComp depends on that and breaks such ties itself.
        ucol_setStrength(c, UCOL_SECONDARY);
        return c;
    }();
    return collator;
}

// Whether a text holds a character of U+F000-U+F7FF (EF 80 80 to EF 9F BF), the range of the
// escapes a host name takes in its Windows form.
bool HoldsEscape(std::string_view s)
{
    // EF also begins characters outside the range, so the search goes on past an EF whose second
    // byte does not fit. An EF at the very end is paired with 0 and fails the test.
    for (size_t i = s.find('\xEF'); i != std::string_view::npos; i = s.find('\xEF', i + 1)) {
        const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0u;
        if (next >= 0x80 && next <= 0x9F) return true;
    }
    return false;
}

// UTF-16 code-unit order of two UTF-8 texts, ASCII letters folded to lower case when fold.
int CodeUnitCompare(std::string_view a, std::string_view b, bool fold)
{
    const auto lower = [fold](unsigned char c) { return fold && c >= 'A' && c <= 'Z' ? c + 32 : c; };
    size_t i = 0;
    const size_t n = std::min(a.size(), b.size());
    while (i < n && lower(static_cast<unsigned char>(a[i])) == lower(static_cast<unsigned char>(b[i]))) ++i;
    // When one text is the beginning of the other, the shorter comes first.
    if (i == a.size() && i == b.size()) return 0;
    if (i == a.size()) return -1;
    if (i == b.size()) return 1;
    // Back to the start of the character that differs.
    size_t s = i;
    while (s > 0 && (static_cast<unsigned char>(a[s]) & 0xC0) == 0x80) --s;
    // Whole characters are decoded because UTF-8 byte order and UTF-16 order disagree once
    // characters above U+FFFF are involved. Utf16Rank supplies the UTF-16 order.
    size_t la = 0, lb = 0;
    const char32_t ca = platform::DecodeUtf8At(a, s, &la);
    const char32_t cb = platform::DecodeUtf8At(b, s, &lb);
    const uint32_t ra = Utf16Rank(fold && ca >= 'A' && ca <= 'Z' ? ca + 32 : ca);
    const uint32_t rb = Utf16Rank(fold && cb >= 'A' && cb <= 'Z' ? cb + 32 : cb);
    if (ra != rb) return ra < rb ? -1 : 1;
    // Same character decoded from different bytes (invalid sequences): byte order decides.
    return lower(static_cast<unsigned char>(a[i])) < lower(static_cast<unsigned char>(b[i])) ? -1 : 1;
}

std::string Thousands(uint64_t v)
{
    std::string digits = std::to_string(v);
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        // A comma goes in wherever the number of digits still to come is a multiple of three. For
        // 1234567 that is before the digits at index 1 and 4, giving "1,234,567".
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// "#,##0.##": thousands separators, at most two decimals (halves to even), no dangling point.
std::string GroupedTwoDecimals(double v)
{
    // The value must not be negative, as it is converted to an unsigned count of hundredths. 1.5
    // becomes 150 and prints as "1.5", while 1.05 becomes 105 and prints as "1.05". Halves go to
    // even under the default floating-point rounding mode.
    const double hundredths = std::nearbyint(v * 100.0);
    const uint64_t h = static_cast<uint64_t>(hundredths);
    std::string out = Thousands(h / 100);
    const unsigned frac = static_cast<unsigned>(h % 100);
    if (frac != 0) {
        out += '.';
        out += static_cast<char>('0' + frac / 10);
        if (frac % 10) out += static_cast<char>('0' + frac % 10);
    }
    return out;
}

} // namespace

// Maps a code point to a number that sorts as its UTF-16 form would. Supplementary characters take
// D800 to 10D7FF, and U+E000 to U+FFFF move above them to 10E000 to 10FFFF, because surrogates
// sort below those units. U+1F600 gives 1CE00 and U+FF21 gives 10FF21, so U+1F600 comes first.
uint32_t Utf16Rank(char32_t cp)
{
    if (cp >= 0x10000) return 0xD800 + (cp - 0x10000); // a value between D800 and E000 for every supplementary
    if (cp >= 0xE000 && cp <= 0xFFFF) return cp + 0x100000;
    return cp;
}

std::string GroupedInt(int64_t v)
{
    if (v < 0) {
        std::string out(1, '-');
        // Adding 1 before negating keeps INT64_MIN from overflowing. The missing 1 is put back
        // after the conversion to unsigned, where 2^63 fits.
        out += Thousands(static_cast<uint64_t>(-(v + 1)) + 1);
        return out;
    }
    return Thousands(static_cast<uint64_t>(v));
}

// ---- Path anatomy ----

std::string PathRootName(std::string_view path)
{
    // For a network path the root is server and share, so "\\srv\pub\a" gives "\\srv\pub". A
    // server with no backslash after it has no root, while "\\srv\pub" is a root as a whole.
    if (StartsUnc(path)) {
        const size_t server = path.find('\\', 2);
        if (server == std::string_view::npos) return {};
        const size_t share = path.find('\\', server + 1);
        if (share == std::string_view::npos) return std::string(path);
        return std::string(path.substr(0, share));
    }
    // Otherwise the root runs through the first colon, without its backslash: "C:\a" gives "C:". A
    // path with no colon has none.
    const size_t colon = path.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(path.substr(0, colon + 1));
}

std::string PathNoRoot(std::string_view path)
{
    if (StartsUnc(path)) {
        const size_t server = path.find('\\', 2);
        if (server == std::string_view::npos) return {};
        const size_t share = path.find('\\', server + 1);
        if (share == std::string_view::npos) return {};
        return std::string(path.substr(share));
    }
    const size_t colon = path.find(':');
    // A path without a root gives "", not the path itself. "C:\a" gives "\a", with its leading
    // backslash kept.
    return colon == std::string_view::npos ? std::string() : std::string(path.substr(colon + 1));
}

// Gives the folder part without a closing backslash, except directly under the root, where the
// backslash belongs to the folder. "C:\a\b.txt" gives "C:\a", "C:\b.txt" gives "C:\", and
// "C:b.txt" gives "C:". A path without a root gives "".
std::string PathDirName(std::string_view path)
{
    std::string root = PathRootName(path);
    if (root.empty()) return {};
    std::string_view rest = path.substr(root.size());
    if (!rest.empty() && rest.front() == '\\') {
        root += '\\';
        rest.remove_prefix(1);
    }
    const size_t slash = rest.rfind('\\');
    if (slash == std::string_view::npos) return root;
    return root + std::string(rest.substr(0, slash));
}

std::string PathFileName(std::string_view path)
{
    // Drops as many characters as PathDirName returns, which works because that result is a prefix
    // of the path. "C:\a\b.txt" loses "C:\a" and then the backslash, leaving "b.txt". With no root
    // nothing is cut as folder, so "a\b.txt" comes back whole.
    std::string_view rest = path.substr(std::min(PathDirName(path).size(), path.size()));
    if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    return std::string(rest);
}

std::string PathExt(std::string_view path)
{
    // Searches from the end and stops at a separator, so a dot in a folder name is not taken for
    // an extension: "C:\a.b\c" gives "". The result has no dot, and a name ending in a dot also
    // gives "".
    for (size_t i = path.size(); i > 0; --i) {
        const char c = path[i - 1];
        if (c == '.') return std::string(path.substr(i));
        if (c == '\\' || c == ':') break;
    }
    return {};
}

std::string PathNoExt(std::string_view path)
{
    // Uses the same search as PathExt and drops the dot as well. ".profile" therefore becomes "",
    // since its only dot is the first character.
    for (size_t i = path.size(); i > 0; --i) {
        const char c = path[i - 1];
        if (c == '.') return std::string(path.substr(0, i - 1));
        if (c == '\\' || c == ':') break;
    }
    return std::string(path);
}

std::string AddBackSlash(std::string_view path)
{
    std::string out(TrimBlanks(path));
    // Empty text stays empty. A lone backslash would turn "no folder" into the root of the current
    // drive.
    if (!out.empty() && out.back() != '\\') out += '\\';
    return out;
}

std::string CutBackSlash(std::string_view path)
{
    std::string_view p = TrimBlanks(path);
    // The backslash after a colon stays, because "C:\" is the drive's root while "C:" means its
    // current folder. One backslash is removed at most.
    if (!p.empty() && p.back() == '\\' && !(p.size() >= 2 && p[p.size() - 2] == ':')) p.remove_suffix(1);
    return std::string(p);
}

std::string PeopleOrderText(std::string_view text)
{
    return HoldsEscape(text) ? platform::NameForPeople(text) : std::string(text);
}

int16_t TextComp(std::string_view a, std::string_view b)
{
    if (a == b) return 0;
    // Names are ordered by what people read of them, never by the private codes of their escapes.
    std::string readA, readB;
    // The views are pointed at readA and readB, which must therefore live until the comparison is
    // done.
    if (HoldsEscape(a)) a = readA = platform::NameForPeople(a);
    if (HoldsEscape(b)) b = readB = platform::NameForPeople(b);
    const UCollator* c = JaCollator();
    if (!c) return static_cast<int16_t>(CodeUnitCompare(a, b, true));
    UErrorCode status = U_ZERO_ERROR;
    // The collator takes 32-bit lengths, so longer texts are compared by their first INT32_MAX
    // bytes.
    const auto len = [](std::string_view s) { return static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX)); };
    const UCollationResult r = ucol_strcollUTF8(c, a.data(), len(a), b.data(), len(b), &status);
    if (U_FAILURE(status)) return static_cast<int16_t>(CodeUnitCompare(a, b, true));
    return r == UCOL_EQUAL ? 0 : r == UCOL_LESS ? -1 : 1;
}

int16_t FileNameComp(std::string_view a, std::string_view b)
{
    // Gives 0 for identical names and for no others, so a sorted list has one fixed order. "A.txt"
    // and "a.txt" tie in TextComp and in the folded comparison, and the exact one then puts
    // "A.txt" first.
    if (a == b) return 0;
    if (const int16_t r = TextComp(a, b); r != 0) return r;
    // Equal for people but not the same name: ASCII case folded first, then the exact units.
    const int folded = CodeUnitCompare(a, b, true);
    if (folded != 0) return static_cast<int16_t>(folded);
    return static_cast<int16_t>(CodeUnitCompare(a, b, false));
}

int16_t CheckFileName(std::string_view name)
{
    // The codes are 3 for a plain name, 1 for text holding a backslash or colon, and 0 for a
    // forbidden character. An empty name gives 3.
    int16_t code = 3;
    for (const char c : name) {
        switch (c) {
        case '/': case '*': case '?': case '"': case '<': case '>': case '|':
            return 0;
        case '\\': case ':':
            // The scan goes on after this, since a forbidden character further along still makes
            // the result 0, as in "a:b*".
            code = 1;
            break;
        default:
            break;
        }
    }
    return code;
}

int32_t FindBlankOutQuote(std::string_view text)
{
    bool quoted = false;
    for (size_t i = 0; i < text.size() && i < INT32_MAX; ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            // Positions count from 1, which leaves 0 to mean that no blank was found. In "a b" c,
            // with the quotes part of the text, the blank inside is skipped and the result is 6.
            // An unclosed quote hides every blank after it.
            return static_cast<int32_t>(i + 1);
        }
    }
    return 0;
}

int32_t CeilDiv(int32_t a, int32_t b)
{
    // Division by zero answers 0 instead of trapping.
    if (b == 0) return 0;
    const int64_t q = int64_t{a} / b;
    const int64_t r = int64_t{a} % b;
    // Integer division cuts toward zero, so with a positive divisor just a positive remainder
    // needs rounding up. 7 / 2 is 3 remainder 1 and gives 4, while -7 / 2 is -3 remainder -1 and
    // stays -3.
    const int64_t v = q + (r > 0 ? 1 : 0);
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); // INT32_MIN / -1 saturates
}

std::string ByteSizeText(int64_t bytes)
{
    constexpr double k = 1024.0;
    const double v = static_cast<double>(bytes);
    std::string head;
    // Negative counts take this branch too, which keeps them away from the unsigned conversion in
    // GroupedTwoDecimals.
    if (bytes < 1024)
        head = GroupedInt(bytes) + " バイト";
    else if (v < k * k)
        head = GroupedTwoDecimals(v / k) + " KB";
    else if (v < k * k * k)
        head = GroupedTwoDecimals(v / k / k) + " MB";
    else if (v < k * k * k * k)
        head = GroupedTwoDecimals(v / (k * k * k)) + " GB";
    else
        head = GroupedTwoDecimals(v / (k * k * k * k)) + " TB";
    // The exact count follows the rounded one: 1536 gives 1.5 KB and then 1,536 bytes. Rounding
    // does not move a size to the next unit, so 1048575 reads 1,024 KB.
    return head + " （" + GroupedInt(bytes) + " バイト）";
}

int32_t GetOptionIndex(const std::vector<QAbstractButton*>& buttons, int32_t defaultIndex)
{
    // The first checked button wins and null entries are skipped but keep their index.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] && buttons[i]->isChecked()) return static_cast<int32_t>(i);
    return defaultIndex;
}

// ---- File system ----

namespace {

bool StatHost(std::string_view winPath, host::EntryStat& st)
{
    const std::string h = Host(winPath);
    return !h.empty() && host::StatPath(h, st) == 0;
}

bool IsDriveRootPath(std::string_view winPath)
{
    // CutBackSlash leaves the backslash after a colon, so both "C:" and "C:\" must pass, hence two
    // or three characters.
    const std::string p = CutBackSlash(winPath);
    return p.size() <= 3 && p.size() >= 2 && p[1] == ':';
}

// Removes everything inside the open folder (which lies on device dev). Sub-folders are
// collected while listing and deleted afterwards; links and other entries are unlinked, never
// followed; a mounted volume inside the tree stops the deletion.
int DeleteContents(host::Dir& dir, uint64_t dev)
{
    std::vector<std::string> subdirs;
    host::DirEntry e;
    while (dir.Next(e)) {
        host::EntryStat st;
        if (const int err = dir.Stat(e.name, st, false)) {
            // An entry that vanished between listing and looking is already what the caller wants.
            if (err == ENOENT) continue;
            return -1;
        }
        if (st.IsFolder()) {
            subdirs.emplace_back(e.name);
        } else if (dir.RemoveFile(e.name) != 0) {
            return -1;
        }
    }
    // The loop ends the same way on a read error as at the end of the list, so an incomplete
    // listing must be told apart here before any sub-folder is touched.
    if (dir.ListError() != 0) return -1;
    for (const std::string& name : subdirs) {
        host::EntryStat st;
        // The entry is looked at again because time has passed since the listing, and it may no
        // longer be a folder.
        if (dir.Stat(name.c_str(), st, false) != 0 || !st.IsFolder()) return -1;
        // Both tests are needed, since a folder mounted from elsewhere on the same device has the
        // same device number.
        if (st.device != dev || dir.IsMountRoot(name.c_str())) return -1;
        // A read-only folder (or one we may not enter) is made an ordinary one first.
        if ((st.mode & 0700) != 0700 && dir.SetMode(name.c_str(), st.mode | 0700) != 0) return -1;
        host::Dir sub;
        if (dir.OpenSub(name.c_str(), sub) != 0) return -1;
        // Each level keeps its own folder open during the recursion. A failure stops the whole
        // deletion, and what was removed before it stays removed.
        const int rc = DeleteContents(sub, dev);
        sub.Close();
        if (rc != 0 || dir.RemoveFolder(name.c_str()) != 0) return -1;
    }
    return 0;
}

} // namespace

bool IsFileExist(std::string_view path)
{
    host::EntryStat st;
    return StatHost(path, st) && st.IsFile();
}

bool IsDirExist(std::string_view path)
{
    host::EntryStat st;
    return StatHost(path, st) && st.IsFolder();
}

bool IsPathExist(std::string_view path) { return IsFileExist(path) || IsDirExist(path); }

// True just when the system reports that there is no such entry. Other errors, an unmapped path
// and exceptions give false, so "could not tell" is never taken for "gone". A dangling link still
// counts as present.
bool IsPathGone(std::string_view path)
{
    try {
        const std::string h = Host(path);
        host::EntryStat st;
        return !h.empty() && host::StatPath(h, st, false) == ENOENT;
    } catch (...) {
        return false;
    }
}

std::string GetShortPath(std::string_view path)
{
    // The path is its own short form, so this amounts to an existence test that returns the path
    // or "".
    return IsPathExist(path) ? std::string(path) : std::string();
}

std::string GetLongPath(std::string_view path, int16_t attrMask)
{
    try {
        const std::string hostPath = Host(path);
        host::EntryStat st;
        if (hostPath.empty() || host::StatPath(hostPath, st) != 0) return {};
        const int32_t attr = kvdisk::AttrBits(st, kvdisk::HostBaseName(hostPath)) & 0x1F;
        // The folder bit must match exactly: a folder is found just when the mask asks for
        // folders, and a file just when it does not.
        if ((attr & kvdisk::kAttrFolder) != (attrMask & kvdisk::kAttrFolder)) return {};
        // The other three attributes are permissions in the mask. A hidden file is refused unless
        // the mask holds the hidden bit, but an ordinary file passes either way.
        if (attr & (kvdisk::kAttrReadOnly | kvdisk::kAttrHidden | kvdisk::kAttrSystem) & ~attrMask) return {};
        const std::string root = PathRootName(path);
        std::string_view rest = path.substr(root.size());
        std::string built;
        if (!rest.empty() && rest.front() == '\\') {
            rest.remove_prefix(1);
            built = "\\";
        }
        while (!rest.empty()) {
            const size_t slash = rest.find('\\');
            const std::string_view comp = rest.substr(0, slash);
            // Empty components and those made of dots alone, such as "..", are copied without
            // being looked up.
            if (comp.find_first_not_of('.') != std::string_view::npos) {
                // Linux names are exact: the on-disk form is the name itself when it is there.
                host::EntryStat cs;
                const std::string h = Host(root + built + std::string(comp));
                if (h.empty() || host::StatPath(h, cs, false) != 0) return {};
            }
            built += comp;
            if (slash == std::string_view::npos) break;
            built += '\\';
            rest.remove_prefix(slash + 1);
        }
        return root + built;
    } catch (...) {
        return {};
    }
}

int16_t MakeDirPath(std::string_view path)
{
    try {
        // An existing folder is a success even on a read-only volume, so this test comes before
        // the volume test.
        if (IsDirExist(path)) return 0;
        if (kvdisk::VolumeReadOnly(path)) return -1;
        const std::string root = PathRootName(path);
        std::string_view rest = path.substr(root.size());
        std::string built = root;
        if (!rest.empty() && rest.front() == '\\') built += '\\';
        while (!rest.empty()) {
            const size_t slash = rest.find('\\');
            const std::string_view comp = rest.substr(0, slash);
            rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
            if (comp.empty()) continue;
            // A component holding a colon or a forbidden character ends the work. Folders made for
            // earlier components stay.
            if (CheckFileName(comp) != 3) return -1;
            built += comp;
            const std::string h = Host(built);
            if (h.empty()) return -1;
            host::EntryStat st;
            if (host::StatPath(h, st) == 0) {
                if (!st.IsFolder()) return -1;
            } else if (host::StatPath(h, st, false) == 0) {
                // Without this check the link would reach MakeFolder, whose EEXIST says nothing
                // about what is in the way.
                return -1; // a dangling link is an entry, not a folder
            } else if (const int err = host::MakeFolder(h); err != 0 && !(err == EEXIST && IsDirExist(built))) {
                return -1;
            }
            built += '\\';
        }
        return IsDirExist(path) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

int32_t DeleteDirTree(std::string_view path)
{
    try {
        std::string p(path);
        if (!p.empty() && p.back() != '\\' && p.back() != ':') p += '\\';
        // Roots are refused here by their drive-letter form and below by their host path, because
        // a drive can stand for a folder anywhere in the host's tree.
        if (!IsDirExist(p) || IsDriveRootPath(p) || kvdisk::VolumeReadOnly(p)) return -1;
        std::string h = kvdisk::HostOf(CutBackSlash(p));
        if (h.empty() || h == "/" || kvdisk::IsVolumeRoot(p, h)) return -1;
        host::EntryStat lst;
        // The folder named must be a folder itself, not a link to one.
        if (host::StatPath(h, lst, false) != 0 || !lst.IsFolder()) return -1;
        // The maximum keeps the slash when the folder lies directly under the host's root: for
        // "/data" the last slash is at 0, and one character, "/", is taken.
        const std::string parentPath = h.substr(0, std::max<size_t>(h.rfind('/'), 1));
        const std::string name(kvdisk::HostBaseName(h));
        host::Dir parent;
        if (parent.Open(parentPath) != 0) return -1;
        int rc = -1;
        if (!parent.IsMountRoot(name.c_str())) {
            // A failure here is ignored, because opening the folder next decides whether the work
            // can go on.
            if ((lst.mode & 0700) != 0700) (void)parent.SetMode(name.c_str(), lst.mode | 0700);
            host::Dir dir;
            if (parent.OpenSub(name.c_str(), dir) == 0) {
                // The device of the top folder is handed down, so the whole tree is held to that
                // one volume.
                rc = DeleteContents(dir, lst.device);
                dir.Close();
                if (rc == 0 && parent.RemoveFolder(name.c_str()) != 0) rc = -1;
            }
        }
        return rc;
    } catch (...) {
        return -1;
    }
}

std::string ReadTextFile(std::string_view path, std::string_view defaultText)
{
    try {
        const std::string h = Host(path);
        if (h.empty()) return std::string(defaultText);
        // Only regular files are read: a FIFO at the path cannot hang the program.
        constexpr int64_t kMaxText = int64_t{1} << 30;
        std::string bytes;
        // The default text stands in for a failed read or decoding, and the size limit passed here
        // is 1 GiB.
        if (host::ReadWholeFile(h, bytes, kMaxText) != 0) return std::string(defaultText);
        return platform::DecodeTextFile(bytes);
    } catch (...) {
        return std::string(defaultText);
    }
}

int32_t WriteTextFile(std::string_view path, std::string_view text)
{
    try {
        const std::string bytes = platform::EncodeTextFile(text);
        // The size is the return value, so it must fit 32 bits. It counts encoded bytes, not the
        // length of the text passed in, and 0 is a success for empty text.
        if (bytes.size() > INT32_MAX || kvdisk::VolumeReadOnly(path)) return -1;
        const std::string h = Host(path);
        // A host path ending in a slash names a folder and is refused before anything is written.
        if (h.empty() || h.back() == '/' || host::WriteFileAtomic(h, bytes) != 0) return -1;
        return static_cast<int32_t>(bytes.size());
    } catch (...) {
        return -1;
    }
}

bool CanMakeFile(std::string_view path)
{
    try {
        const std::string h = Host(path);
        host::EntryStat st;
        // Links are not followed, so a dangling link counts as taken. An error other than ENOENT
        // also gives false.
        if (h.empty() || host::StatPath(h, st, false) != ENOENT) return false;
        if (kvdisk::VolumeReadOnly(path)) return false;
        // The answer comes from really creating the file and removing it again, which takes in
        // permissions and a full disk. It is true just when both steps work.
        if (host::CreateNewFile(h) != 0) return false;
        return host::RemoveFile(h) == 0;
    } catch (...) {
        return false;
    }
}

// Works out from permissions and flags whether a rename could succeed, without trying one. Folders
// lose their closing backslash first, so that the host path ends in the name to look up in its
// parent.
bool CanRenamePath(std::string_view path)
{
    try {
        std::string p(path);
        if (IsDirExist(p)) p = CutBackSlash(p);
        if (IsDriveRootPath(p) || kvdisk::VolumeReadOnly(p)) return false;
        std::string h = kvdisk::HostOf(p);
        host::EntryStat self;
        if (h.empty() || h == "/" || kvdisk::IsVolumeRoot(p, h) || host::StatPath(h, self, false) != 0) return false;
        const size_t slash = h.rfind('/');
        if (slash == std::string::npos) return false;
        const std::string parentPath = slash == 0 ? "/" : h.substr(0, slash);
        const std::string name(kvdisk::HostBaseName(h));
        host::Dir parent;
        if (parent.Open(parentPath) != 0) return false;
        bool ok = !parent.IsMountRoot(name.c_str());
        // Renaming needs write and search permission on the folder (a read-only mount fails here too).
        ok = ok && host::MayWrite(parentPath) && host::MaySearch(parentPath);
        host::EntryStat dir;
        // The empty name stands for the open folder itself, whose mode, owner and flags the checks
        // below use.
        ok = ok && parent.Stat("", dir) == 0;
        // In a sticky folder only the owner of the entry or of the folder (or root) may rename.
        if (ok && (dir.mode & 01000)) {
            const uint32_t me = host::EffectiveUserId();
            ok = me == 0 || me == self.uid || me == dir.uid;
        }
        // Immutable or append-only entries and folders refuse renames.
        const auto locked = [](const host::EntryStat& st) { return st.immutable || st.appendOnly; };
        ok = ok && !locked(self) && !locked(dir);
        return ok;
    } catch (...) {
        return false;
    }
}

bool CanWritePath(std::string_view path)
{
    // For something that exists the answer is about renaming it, not about writing its contents.
    return IsPathExist(path) ? CanRenamePath(path) : CanMakeFile(path);
}

std::string GetTempName(std::string_view folder)
{
    try {
        std::string base(folder);
        if (!base.empty() && base.back() != '\\') base += '\\';
        for (int64_t n = 0;; ++n) {
            std::string candidate = base + "$" + std::to_string(n);
            const std::string h = Host(candidate);
            host::EntryStat st;
            // Takes the first of "$0", "$1" and so on that cannot be found. Nothing is created, so
            // two calls in a row can return the same name. An empty host path also ends the loop,
            // which would otherwise run on for a folder that maps nowhere.
            if (h.empty() || host::StatPath(h, st, false) != 0) return candidate;
        }
    } catch (...) {
        return {};
    }
}

bool DllHasProc(std::string_view library, std::string_view proc)
{
    try {
        std::string file;
        // A name with a separator or colon is a Windows path and is converted. A bare name ending
        // in .dll is mapped to a host library name, and anything else is passed on as it stands.
        if (library.find('\\') != std::string_view::npos || library.find(':') != std::string_view::npos)
            file = Host(library);
        else if (EndsWithDll(library))
            file = platform::MapLibraryName(std::string(library));
        else
            file = std::string(library);
        if (file.empty()) return false;
        // Kept mapped: the library looked at is the one the program binds next and keeps.
        void* h = host::LoadLibrary(file, nullptr, true);
        if (!h) return false;
        // An empty procedure name asks just whether the library loads.
        const bool found = proc.empty() || host::LibrarySymbol(h, std::string(proc).c_str()) != nullptr;
        host::UnloadLibrary(h);
        return found;
    } catch (...) {
        return false;
    }
}

int32_t CheckKavrelLibrary(platform::KavrelClient client, const std::string& title, std::string_view program)
{
    const std::string versionMessage = "DLL ファイル KAVREL.DLL のバージョンが合いません。";
    // The checks run from cheap to thorough, and each needs the one before: the library loads, it
    // exports its version function, and the probe for this client succeeds. The first that fails
    // decides the message, and the result is then -1.
    if (!DllHasProc("Kavrel.dll", "")) {
        platform::MsgBox("必要な DLL ファイル KAVREL.DLL が見つかりませんでした。", platform::vbCritical, title);
        return -1;
    }
    if (!DllHasProc("Kavrel.dll", "KavrelGetVersion")) {
        platform::MsgBox(versionMessage, platform::vbCritical, title);
        return -1;
    }
    const platform::ProbeResult probe = platform::ProbeKavrelLibrary(client);
    // Tested before probe.ok, so that a negative version is reported on the error stream and not
    // with the version message box.
    if (probe.version < 0) {
        // No box for this one; the reason still reaches whoever started the program.
        std::fprintf(stderr, "%.*s: the image library reports version %d\n", static_cast<int>(program.size()),
                     program.data(), static_cast<int>(probe.version));
        return -1;
    }
    if (!probe.ok) {
        platform::MsgBox(versionMessage, platform::vbCritical, title);
        return -1;
    }
    return 0;
}
