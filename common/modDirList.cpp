#include "modDirList.h"

#include "DiskAccess.h"
#include "DriveTable.h"
#include "TextCodec.h"
#include "modStdLib.h"

#include "HostFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace host = platform::host;

namespace {

enum class Want { SubDirs, Files, Entries, AnySubDir };

// Name order of a listing: ASCII letters compared as upper case, then the exact bytes, so
// that the order does not depend on how the file system happens to store the folder.
unsigned char Folded(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

bool NameLess(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Folded(static_cast<unsigned char>(a[i]));
        const unsigned char y = Folded(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// The first eight folded bytes as one number: most comparisons end there. A name shorter
// than eight bytes is padded with zero bytes, which sort before every byte of a longer name
// except NUL, which names never hold.
uint64_t FoldedPrefix(const std::string& s, size_t from = 0)
{
    uint64_t key = 0;
    for (size_t i = from; i < from + 8; ++i) key = key << 8 | (i < s.size() ? Folded(static_cast<unsigned char>(s[i])) : 0);
    return key;
}

// True when a host name is its own Windows name: valid UTF-8 without the characters Windows
// reserves and without any private-use character of U+F000-U+F7FF, the range that holds the
// drive table's escapes. Everything else goes through the drive table's conversion.
bool NameNeedsNoEscape(const char* name)
{
    bool ascii = true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            ascii = false;
            if (c == 0xEF && p[1] >= 0x80 && p[1] <= 0x9F) return false;
            continue;
        }
        switch (c) {
        case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return false;
        default:
            break;
        }
    }
    return ascii || platform::IsValidUtf8(name);
}

// Sorts the names found and stores them from index 0, the array sized 0..100 and grown by
// 100 when an index reaches its upper bound. With facts, each name's facts follow it into
// facts[i] (sized as names).
int32_t Fill(std::vector<std::string>& names, std::vector<std::string>& found,
             const std::vector<ListedFileFacts>* foundFacts = nullptr, std::vector<ListedFileFacts>* facts = nullptr)
{
    struct Item {
        uint64_t prefix, next; // the first and the next eight folded bytes
        std::string* name;
    };
    // Kept between calls: a folder tree lists folder after folder of similar size.
    thread_local std::vector<Item> items;
    items.clear();
    items.reserve(found.size());
    for (std::string& n : found) items.push_back({FoldedPrefix(n), FoldedPrefix(n, 8), &n});
    // Equal folded prefixes of sixteen bytes leave the order to NameLess, as do names whose
    // folded bytes agree where one of them has ended (the zero padding is no byte of theirs).
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (a.next != b.next && a.name->size() > 8 && b.name->size() > 8) return a.next < b.next;
        return NameLess(*a.name, *b.name);
    });
    names.assign(101, std::string());
    size_t i = 0;
    for (const Item& it : items) {
        if (i >= names.size() - 1) names.resize(names.size() + 100);
        names[i++] = std::move(*it.name);
    }
    if (facts) {
        facts->assign(names.size(), ListedFileFacts{});
        for (size_t k = 0; k < items.size(); ++k)
            (*facts)[k] = (*foundFacts)[static_cast<size_t>(items[k].name - found.data())];
    }
    return static_cast<int32_t>(i);
}

ListedFileFacts FactsOf(const host::EntryStat& st)
{
    return {true, st.size, OleDateFromUnix(st.written.seconds, st.written.nanoseconds)};
}

// One pass over a folder. Returns the count for the lists, 1/0 for AnySubDir, -1 when the
// folder cannot be read.
// strict: a read error part-way through the listing makes the whole listing a failure.
// facts (files only): each listed file's facts, from the folder's own descriptor.
int64_t Walk(std::string_view folder, Want want, std::vector<std::string>* out, bool strict = false,
             std::vector<ListedFileFacts>* facts = nullptr)
{
    std::string win(folder);
    if (!win.empty() && win.back() != '\\') win += '\\';
    std::string host = kvdisk::Host(win);
    if (host.empty()) return -1;
    host::Dir d;
    if (d.Open(host) != 0) return -1;
    if (host.back() != '/') host += '/';
    const bool wantFiles = want == Want::Files || want == Want::Entries;
    const bool wantDirs = want != Want::Files;
    int64_t count = 0;
    host::DirEntry e;
    while (d.Next(e)) {
        const char* name = e.name;
        host::EntryType type = e.type;
        host::EntryStat st;
        bool asked = false; // st holds the facts of the file itself (a link's target)
        if (type == host::EntryType::Unknown) {
            if (d.Stat(name, st, false) != 0) continue;
            type = st.type;
            asked = type == host::EntryType::File;
        }
        bool isFile = false;
        bool isDir = false;
        if (type == host::EntryType::File) {
            isFile = true;
        } else if (type == host::EntryType::Folder) {
            isDir = true;
        } else if (type == host::EntryType::Link && wantFiles) {
            // A link to a file lists as that file; links to folders are never followed.
            isFile = d.Stat(name, st, true) == 0 && st.IsFile();
            asked = isFile;
        }
        if (isFile && !wantFiles) continue;
        if (isDir) {
            if (!wantDirs) continue;
            if (kvdisk::HiddenSubFolder(d, name, host + name)) continue;
            if (want == Want::AnySubDir) return 1;
        } else if (!isFile) {
            continue;
        }
        ++count;
        if (out) out->push_back(NameNeedsNoEscape(name) ? std::string(name) : platform::HostNameToWin(name));
        if (facts && isFile) {
            // A file that went away since the folder named it is left unknown.
            if (!asked) asked = d.Stat(name, st, false) == 0 && st.IsFile();
            facts->push_back(asked ? FactsOf(st) : ListedFileFacts{});
        }
    }
    if (strict && d.ListError() != 0) return -1;
    return count;
}

int32_t List(std::string_view folder, Want want, std::vector<std::string>& names, bool strict = false)
{
    thread_local std::vector<std::string> found;
    found.clear();
    try {
        if (Walk(folder, want, &found, strict) < 0) {
            found.clear();
            if (strict) {
                names.assign(101, std::string());
                return -1;
            }
        }
        return Fill(names, found);
    } catch (...) {
        names.assign(101, std::string());
        return strict ? -1 : 0;
    }
}

} // namespace

int32_t ListSubDirs(std::string_view folder, std::vector<std::string>& names) { return List(folder, Want::SubDirs, names); }

int32_t ListDirFiles(std::string_view folder, std::vector<std::string>& names) { return List(folder, Want::Files, names); }

int32_t ListDirEntries(std::string_view folder, std::vector<std::string>& names) { return List(folder, Want::Entries, names); }

int32_t ListSubDirsChecked(std::string_view folder, std::vector<std::string>& names)
{
    return List(folder, Want::SubDirs, names, true);
}

int32_t ListDirFilesChecked(std::string_view folder, std::vector<std::string>& names)
{
    return List(folder, Want::Files, names, true);
}

int32_t ListDirEntriesChecked(std::string_view folder, std::vector<std::string>& names)
{
    return List(folder, Want::Entries, names, true);
}

int32_t ListDirFilesWithFacts(std::string_view folder, std::vector<std::string>& names, std::vector<ListedFileFacts>& facts)
{
    thread_local std::vector<std::string> found;
    thread_local std::vector<ListedFileFacts> foundFacts;
    found.clear();
    foundFacts.clear();
    try {
        if (Walk(folder, Want::Files, &found, true, &foundFacts) < 0) {
            names.assign(101, std::string());
            facts.assign(names.size(), ListedFileFacts{});
            return -1;
        }
        return Fill(names, found, &foundFacts, &facts);
    } catch (...) {
        names.assign(101, std::string());
        facts.assign(names.size(), ListedFileFacts{});
        return -1;
    }
}

bool HasSubDirs(std::string_view folder)
{
    try {
        return Walk(folder, Want::AnySubDir, nullptr) > 0;
    } catch (...) {
        return false;
    }
}

int32_t SubDirState(std::string_view folder)
{
    try {
        const int64_t r = Walk(folder, Want::AnySubDir, nullptr);
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    } catch (...) {
        return -1;
    }
}

double OleDateFromUnix(int64_t seconds, int64_t nanoseconds)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    const int64_t offset = ::localtime_r(&t, &local) ? local.tm_gmtoff : 0;
    // Milliseconds since 1601-01-01 in local time; 109,205 days lie between 1601 and 1899-12-30.
    constexpr int64_t k1601To1970 = 11644473600;
    const int64_t ms = (seconds + offset + k1601To1970) * 1000 + nanoseconds / 1000000;
    return static_cast<double>(ms) / 86400000.0 - 109205.0;
}

int32_t GetFileStat(std::string_view path, FileStatRec& stat)
{
    try {
        const std::string host = kvdisk::Host(path);
        host::EntryStat sx;
        if (host.empty() || host::StatPath(host, sx) != 0) return -1;
        FileStatRec r;
        const auto date = [](const host::TimeStamp& ts) { return OleDateFromUnix(ts.seconds, ts.nanoseconds); };
        r.Written = date(sx.written);
        r.Accessed = date(sx.accessed);
        // Without a recorded birth time the last write is the best creation date there is.
        r.Created = sx.hasBirth ? date(sx.born) : r.Written;
        r.HasBirth = sx.hasBirth;
        r.Size = static_cast<int32_t>(static_cast<uint32_t>(sx.size & 0xFFFFFFFFu));
        const int32_t attr = kvdisk::AttrBits(sx, kvdisk::HostBaseName(host));
        r.IsFolder = attr & kvdisk::kAttrFolder;
        r.ReadOnly = attr & kvdisk::kAttrReadOnly;
        r.Hidden = attr & kvdisk::kAttrHidden;
        r.Archive = false;
        r.System = false;
        stat = r;
        return 0;
    } catch (...) {
        return -1;
    }
}

bool IsTextInFile(std::string_view path, std::string_view text)
{
    try {
        if (!IsFileExist(path)) return false;
        bool lossless = true;
        std::string needle = platform::ToCp932(text, &lossless);
        // A text that CP932 cannot hold is looked for as its UTF-8 bytes: its "?" stand-ins
        // would match unrelated bytes.
        if (!lossless) needle = std::string(text);
        if (needle.empty()) return false;
        const int64_t len = static_cast<int64_t>(needle.size());
        const int64_t window = len >= 1024 ? 2 * len : 1024;
        const std::string host = kvdisk::Host(path);
        host::ReadFile f;
        if (f.Open(host) != 0 || f.Size() < len) return false;
        const int64_t size = f.Size();
        std::string buf(static_cast<size_t>(window), '\0');
        bool found = false;
        for (int64_t offset = 0; offset < size && !found; offset += window - len) {
            const int64_t want = std::min(window, size - offset);
            const int64_t got = f.ReadAt(offset, buf.data(), want);
            if (got < 0) break;
            found = ::memmem(buf.data(), static_cast<size_t>(got), needle.data(), needle.size()) != nullptr;
            if (got < want) break; // the file ended early
        }
        return found;
    } catch (...) {
        return false;
    }
}
