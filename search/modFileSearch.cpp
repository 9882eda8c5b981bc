#include "modFileSearch.h"

#include "CatalogueState.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "SearchCommon.h"
#include "SystemServices.h"
#include "TextCodec.h"
#include "fomCalendarSelect.h"
#include "modDirList.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modSearchList.h"
#include "modStdLib.h"
#include "modStrings.h"
#include "modVolumeCtrl.h"
#include "NamePattern.h"

#include <QDate>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

struct DayTime {
    int64_t day = 0;     // Julian day number
    int32_t seconds = 0; // since midnight
    int32_t year = 0;
    int32_t month = 0;
};

DayTime Split(double date)
{
    QDate day;
    int32_t seconds = 0;
    kvdate::OleDateParts(date, day, seconds);
    return DayTime{day.toJulianDay(), seconds, day.year(), day.month()};
}

// Whether a candidate's folder is there (its volume present), asked once per folder of a run:
// the candidates come folder by folder. The file itself is then found, or not, by reading it.
// As IsDIDExist, with the volume's answer kept for the folders that follow on the same volume
// for a second (IsVolumeOnline keeps it ten, reading the local clock at every question) unless
// the volume caches are cleared meanwhile (a medium came or went).
struct FolderPresence {
    int32_t DID = -1;
    bool online = false; // the folder has a path and its volume is there
    int8_t dir = -1;     // the folder is there: -1 not looked at yet
    std::string path;
    platform::DriveTable::HostFolder host;
    bool hostKnown = false;
    int32_t onlineVID = -1;
    int64_t onlineTick = 0;
    uint64_t onlineGeneration = 0;
    bool volumeOnline = false;

    // The folder's volume is there; the folder itself is not looked at (a file in it is read
    // or not, whatever the folder was).
    bool Online(int32_t folder)
    {
        Select(folder);
        return online;
    }
    // The folder is there.
    bool Present(int32_t folder)
    {
        Select(folder);
        if (dir < 0) {
            bool there = false;
            try {
                there = online && IsDirExist(path);
            } catch (...) {
            }
            dir = there ? 1 : 0;
        }
        return dir > 0;
    }
    // HostPath(path + name): the folder's path translated once for all its files.
    std::string HostPathOf(std::string_view name)
    {
        const auto& table = platform::DriveTable::Instance();
        if (!hostKnown) {
            host = table.ToHostFolder(path);
            hostKnown = true;
        }
        return table.ToHostIn(host, name).value_or(std::string());
    }

private:
    void Select(int32_t folder)
    {
        if (folder == DID && folder >= 0) return;
        DID = folder;
        dir = -1;
        hostKnown = false;
        online = Online();
        if (!online) {
            path.clear();
            dir = 0;
        }
    }
    bool Online()
    {
        try {
            path = GetFolderPath(DID);
            if (path.empty()) return false;
            const int32_t vid = GetFolderVID(DID);
            const int64_t now = platform::TickCount();
            if (vid != onlineVID || vid < 0 || onlineGeneration != VolumeCacheGeneration() || now - onlineTick < 0 ||
                now - onlineTick >= 1000) {
                volumeOnline = IsVolumeOnline(vid, true);
                onlineVID = vid;
                onlineTick = now;
                onlineGeneration = VolumeCacheGeneration();
            }
            return volumeOnline;
        } catch (...) {
            return false;
        }
    }
};

// The text's forms looked for in a file, found once per search: its CP932 bytes and its UTF-8
// bytes, or one form (an ASCII text, or a text without a CP932 form).
struct TextForms {
    std::string first, second;

    explicit TextForms(std::string_view text)
    {
        if (text.empty()) return;
        bool lossless = true;
        std::string cp932 = platform::ToCp932(text, &lossless);
        if (!lossless || cp932 == text) {
            first = std::string(text);
        } else {
            first = std::move(cp932);
            second = std::string(text);
        }
    }
    bool InFile(std::string_view path) const { return InHostFile(platform::HostPath(path)); }
    bool InHostFile(const std::string& hostPath) const
    {
        return !first.empty() && IsBytesInHostFile(hostPath, first, second);
    }
};

// The date of the kind: from the record, or for kinds 2 and 3 from the disk when the file is
// there and its times can be read.
double DateOfKind(int32_t kind, const FileRec& rec, FolderPresence& folders)
{
    switch (kind) {
    case kFileDateCreated:
    case kFileDateAccessed: {
        if (!folders.Present(rec.DID)) return rec.FileDate;
        FileStatRec st;
        if (GetFileStat(folders.path + rec.FileName, st) != 0 || st.IsFolder) return rec.FileDate;
        return kind == kFileDateCreated ? st.Created : st.Accessed;
    }
    case kFileDateUpdated:
        return rec.UpdDate;
    case kFileDateRegistered:
        return rec.RegDate;
    case kFileDateSeen:
        return rec.UseDate;
    default:
        return rec.FileDate;
    }
}

bool DateMatches(const FileSearchCond& cond, double d)
{
    const double t = SearchStartTime;
    switch (cond.DateType) {
    case kPeriodDays:
        return DaysBetween(cond.StartDay, d) >= 0 && DaysBetween(d, cond.EndDay) >= 0;
    case kPeriodMonths:
        return MonthsBetween(d, t) <= cond.Month;
    case kPeriodPastDays:
        return DaysBetween(d, t) <= cond.Day;
    case kPeriodHours:
        return HoursBetween(d, t) <= cond.Hour;
    default:
        return false;
    }
}

} // namespace

int64_t MonthsBetween(double d, double t)
{
    const DayTime a = Split(d), b = Split(t);
    return (12 * int64_t{b.year} + b.month) - (12 * int64_t{a.year} + a.month);
}

int64_t DaysBetween(double d, double t) { return Split(t).day - Split(d).day; }

int64_t HoursBetween(double d, double t)
{
    const DayTime a = Split(d), b = Split(t);
    return (b.day * 24 + b.seconds / 3600) - (a.day * 24 + a.seconds / 3600);
}

namespace {

// Whether the bytes hold a or b (an empty one is not looked for). One text goes to memmem. Two
// are looked for in one walk: a window the length of the shorter text slides over the bytes and
// the pair of bytes at its end tells how far it may move (as far as the nearest place where that
// pair stands in either text's head allows; a pair neither has moves it a whole window); where
// the pair is the one that ends a text's head, that text is compared whole there.
bool ScanEither(const char* hay, size_t size, std::string_view a, std::string_view b)
{
    const auto each = [&](size_t from) {
        for (std::string_view n : {a, b})
            if (!n.empty() && n.size() <= size - from && ::memmem(hay + from, size - from, n.data(), n.size()) != nullptr)
                return true;
        return false;
    };
    if (a.empty() || b.empty() || a.size() > size || b.size() > size) return each(0);
    // The heads looked for: as long as the shorter text, at most 256 bytes (the moves are
    // kept in bytes).
    const size_t head = std::min<size_t>({a.size(), b.size(), 256});
    if (head < 3) return each(0);
    const auto* h = reinterpret_cast<const unsigned char*>(hay);
    const auto* ta = reinterpret_cast<const unsigned char*>(a.data());
    const auto* tb = reinterpret_cast<const unsigned char*>(b.data());
    const auto pair = [](const unsigned char* p) { return static_cast<uint8_t>(p[0] - (p[-1] << 3)); };
    const size_t last = head - 1;
    // move[k]: the furthest place i (1 .. last) in either head where a pair of key k ends, 0
    // for none; the window then moves by last - i to bring that place under the pair.
    uint8_t move[256] = {};
    for (const unsigned char* t : {ta, tb})
        for (size_t i = 1; i < last; ++i) move[pair(t + i)] = std::max(move[pair(t + i)], static_cast<uint8_t>(i));
    // After a failed comparison at a window whose end pair has the key of a head's end: the
    // move that no text can be passed by, the least over both heads.
    const uint8_t endA = pair(ta + last), endB = pair(tb + last);
    const auto afterMiss = [&](uint8_t key) {
        size_t m = last;
        for (const unsigned char* t : {ta, tb})
            for (size_t i = 1; i < last; ++i)
                if (pair(t + i) == key) m = std::min(m, last - i);
        return m;
    };
    const size_t missA = afterMiss(endA), missB = afterMiss(endB);
    move[endA] = move[endB] = static_cast<uint8_t>(last);

    // The whole comparisons are counted: bytes where the end pairs stand at most places are
    // left to memmem, whose time is linear whatever the bytes.
    size_t compared = 0;
    const size_t allowance = size + 4096;
    const unsigned char* p = h; // the window's start
    const unsigned char* const lastStart = h + size - head;
    while (p <= lastStart) {
        const unsigned char* e = p; // the window's end
        size_t step = 0;
        do {
            e += last;
            step = move[pair(e)];
        } while (step == 0 && e <= lastStart);
        p = e - step;
        if (step < last) continue;
        const uint8_t key = pair(e);
        const size_t at = static_cast<size_t>(p - h);
        if ((key == endA && a.size() <= size - at && std::memcmp(p, ta, a.size()) == 0) ||
            (key == endB && b.size() <= size - at && std::memcmp(p, tb, b.size()) == 0))
            return true;
        compared += head;
        if (compared > allowance) return each(at);
        p += key == endA ? (key == endB ? std::min(missA, missB) : missA) : missB;
    }
    return false;
}

} // namespace

bool HasEitherBytes(std::string_view bytes, std::string_view first, std::string_view second)
{
    return ScanEither(bytes.data(), bytes.size(), first, second);
}

bool IsBytesInHostFile(const std::string& hostPath, std::string_view first, std::string_view second)
{
    if (hostPath.empty() || (first.empty() && second.empty())) return false;
    const size_t longest = std::max(first.size(), second.size());
    const size_t shortest = first.empty() ? second.size() : second.empty() ? first.size() : std::min(first.size(), second.size());
    platform::host::ReadFile f;
    if (f.Open(hostPath) != 0 || f.Size() < static_cast<int64_t>(shortest)) return false;
    // Windows overlap by the longer text's length less one, so that a text across a window's
    // end is whole in the next window.
    const int64_t window = std::max<int64_t>(64 * 1024, 2 * static_cast<int64_t>(longest));
    const int64_t step = window - (static_cast<int64_t>(longest) - 1);
    // Kept between calls: a search reads file after file.
    thread_local std::string buf;
    if (buf.size() < static_cast<size_t>(window)) buf.resize(static_cast<size_t>(window));
    const int64_t size = f.Size();
    for (int64_t offset = 0; offset < size; offset += step) {
        const int64_t want = std::min(window, size - offset);
        const int64_t got = f.ReadAt(offset, buf.data(), want);
        if (got <= 0) return false; // a read error, or the file ended early
        if (ScanEither(buf.data(), static_cast<size_t>(got), first, second)) return true;
        if (got < want || offset + got >= size) return false;
    }
    return false;
}

bool IsTextInFileAnyCode(std::string_view path, std::string_view text)
{
    // The CP932 bytes and the UTF-8 bytes (text files on Linux are mostly UTF-8), both in one
    // reading in large windows; a text without a CP932 form is looked for as its UTF-8 bytes
    // only, and an ASCII text has one form.
    return TextForms(text).InFile(path);
}

namespace {

// One character of a typed pattern: what it stands for in the catalogue's form of a name, as a
// member of a list ("[...]" holds it); "" when it is more than one character there (a character
// of the escape range, whose bytes are escaped one by one), which only stands outside a list.
std::string ListMember(char32_t cp)
{
    std::string utf8;
    platform::AppendUtf8(utf8, cp);
    if (cp == 0xFFFD) {
        // What a person sees of any byte that begins no character, and the real character.
        const std::string first = platform::HostNameToWin("\x80"), last = platform::HostNameToWin("\xFF");
        return first + "-" + last + utf8;
    }
    if ((cp >= 0x2400 && cp < 0x2420) || cp == 0x2421) {
        // A control picture, as a control character of a name is shown, and the real sign.
        return std::string(1, static_cast<char>(cp == 0x2421 ? 0x7F : cp - 0x2400)) + utf8;
    }
    std::string win = platform::HostNameToWin(utf8);
    size_t n = 0;
    platform::DecodeUtf8At(win, 0, &n);
    return n == win.size() ? win : std::string();
}

// One character outside a list.
void AppendLiteral(std::string& out, char32_t cp)
{
    const std::string member = ListMember(cp);
    size_t n = 0;
    if (!member.empty()) platform::DecodeUtf8At(member, 0, &n);
    if (!member.empty() && n == member.size()) {
        out += member;
    } else if (!member.empty()) {
        out += "[" + member + "]";
    } else {
        std::string utf8;
        platform::AppendUtf8(utf8, cp);
        out += platform::HostNameToWin(utf8);
    }
}

} // namespace

std::string NamePatternFromPeople(std::string_view typed)
{
    const QList<uint> cps = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size())).toUcs4();
    const auto at = [&](qsizetype i) { return static_cast<char32_t>(cps[i]); };
    const auto put = [](std::string& out, char32_t cp) { platform::AppendUtf8(out, cp); };
    std::string out;
    out.reserve(typed.size() + 8);
    qsizetype i = 0;
    while (i < cps.size()) {
        const char32_t c = at(i);
        if (c == U'*' || c == U'?' || c == U'#') {
            put(out, c);
            ++i;
            continue;
        }
        if (c != U'[') {
            AppendLiteral(out, c);
            ++i;
            continue;
        }
        // A list read as the matcher reads it: "!" first negates, "a-b" is a range unless
        // "-" comes last, "]" closes. A list never closed takes no name: the rest stays as typed.
        qsizetype p = i + 1;
        std::string list = "[";
        if (p < cps.size() && at(p) == U'!') {
            list += '!';
            ++p;
        }
        while (p < cps.size() && at(p) != U']') {
            if (p + 2 < cps.size() && at(p + 1) == U'-' && at(p + 2) != U']') {
                put(list, at(p));
                list += '-';
                put(list, at(p + 2));
                p += 3;
                continue;
            }
            const std::string member = ListMember(at(p));
            if (member.empty()) put(list, at(p)); // more than one character: matches nothing here either
            else list += member;
            ++p;
        }
        if (p >= cps.size()) {
            for (; i < cps.size(); ++i) put(out, at(i));
            break;
        }
        out += list + "]";
        i = p + 1;
    }
    return out;
}

namespace {

// The name test. The common patterns, "*.EXT" and a plain name in ASCII, are decided on the
// bytes: ASCII bytes are always whole characters, so this is the pattern matcher's answer
// without decoding every catalogued name; any other pattern goes to the matcher.
bool NameMatches(std::string_view name, std::string_view pattern)
{
    std::string_view literal = pattern;
    const bool anyHead = !literal.empty() && literal.front() == '*';
    if (anyHead) literal.remove_prefix(1);
    const bool plain = std::none_of(literal.begin(), literal.end(), [](char c) {
        return c == '*' || c == '?' || c == '#' || c == '[' || static_cast<unsigned char>(c) >= 0x80;
    });
    if (!plain) return LikeMatch(UCaseAscii(name), pattern);
    if (anyHead ? name.size() < literal.size() : name.size() != literal.size()) return false;
    const std::string_view tail = name.substr(name.size() - literal.size());
    for (size_t i = 0; i < literal.size(); ++i) {
        char c = tail[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != literal[i]) return false;
    }
    return true;
}

// pattern: cond.Name over the catalogue's names (NamePatternFromPeople), made once per run.
bool Matches(const FileSearchCond& cond, const std::string& pattern, const FileRec& rec, FolderPresence& folders,
             const TextForms& forms)
{
    if (rec.FID < 0) return false;
    if (!cond.Name.empty() && !NameMatches(rec.FileName, pattern)) return false;
    if (cond.DateInfo >= kFileDateWritten && cond.DateInfo <= kFileDateSeen) {
        if (!DateMatches(cond, DateOfKind(cond.DateInfo, rec, folders))) return false;
    }
    if (!cond.Memo.empty()) {
        // A file that is not there, or no regular file, cannot be read and never matches; a
        // folder that is not there has no file to read.
        if (!folders.Online(rec.DID)) return false;
        if (!forms.InHostFile(folders.HostPathOf(rec.FileName))) return false;
    }
    return true;
}

} // namespace

bool FileMatches(const FileSearchCond& cond, const FileRec& rec)
{
    FolderPresence folders;
    return Matches(cond, NamePatternFromPeople(cond.Name), rec, folders, TextForms(cond.Memo));
}

int32_t SearchFiles(const FileSearchCond& cond, std::vector<int32_t>& FIDs)
{
    SearchRun run(cond.Frm);
    run.Show("検索候補抽出");
    FIDs.assign(101, 0);

    std::vector<int32_t> cands;
    std::vector<int32_t> positions; // where each candidate's record stood when the list was made
    int32_t n = 0;
    if (cond.Location == -2) {
        n = std::clamp<int32_t>(cond.nFFID, 0, static_cast<int32_t>(cond.FFIDs.size()));
        cands.assign(cond.FFIDs.begin(), cond.FFIDs.begin() + n);
    } else {
        n = ListSearchFIDSlots(cands, positions, cond.Location, cond.SubFlg);
    }

    SearchProgress progress(cond.Frm, run.Prefix(), kPhaseSearch);
    int32_t hits = 0;
    FileRec rec;
    FolderPresence folders;
    const TextForms forms(cond.Memo);
    const std::string pattern = NamePatternFromPeople(cond.Name);
    for (int32_t i = 0; i < n; ++i) {
        if (!progress.Step(i, n, hits)) break;
        const int32_t fid = cands[static_cast<size_t>(i)];
        // The record is read where the list found it while it is still there; a record that
        // went or moved while the run yielded is looked up by its FID.
        const FileRec* found = nullptr;
        const auto& recs = FileDB.Data.Recs.Items;
        const int32_t slot = i < static_cast<int32_t>(positions.size()) ? positions[static_cast<size_t>(i)] : -1;
        if (fid >= 0 && slot >= 0 && slot < FileDB.Data.Count && static_cast<size_t>(slot) < recs.size() &&
            recs[static_cast<size_t>(slot)].FID == fid) {
            found = &recs[static_cast<size_t>(slot)];
        } else if (FL_GetRec(rec, fid) == 0) {
            found = &rec;
        }
        if (!found || !Matches(cond, pattern, *found, folders, forms)) continue;
        if (static_cast<size_t>(hits) >= FIDs.size()) FIDs.resize(FIDs.size() + 100);
        FIDs[static_cast<size_t>(hits++)] = fid;
    }
    FIDs.resize(static_cast<size_t>(hits));
    return hits;
}
