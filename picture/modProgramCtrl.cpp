#include "modProgramCtrl.h"

#include "CatalogueState.h"
#include "PicViewerSeam.h"
#include "modShellEx.h"
#include "modStdLib.h"

#include "DesktopShell.h"
#include "ExecLine.h"
#include "DriveTable.h"
#include "ProgramStart.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <utility>

namespace {

Table<ProgramRec>& Programs() { return DataBase.Programs; }

// The slots in use that the array really holds (a damaged catalogue may count more).
int32_t UsedSlots()
{
    const auto& t = Programs();
    const int64_t count = t.Count < 0 ? 0 : t.Count;
    return static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(t.Recs.Size())));
}

} // namespace

void InitProgramRec(ProgramRec& rec)
{
    rec.ID = -1;
    rec.ProgPath.clear();
    rec.ProgTitle.clear();
    rec.WinStyle = 4;
    rec.LongFlg = 0;
    rec.Rsv1.clear();
    rec.Rsv2.clear();
    rec.Rsv3.clear();
    rec.RsvL1 = rec.RsvL2 = rec.RsvL3 = 0;
}

int32_t ProgramIndex(int32_t id)
{
    if (id < 0) return -1;
    const auto& t = Programs();
    for (int32_t i = 0; i < UsedSlots(); ++i)
        if (t.Recs[static_cast<size_t>(i)].ID == id) return i;
    return -1;
}

int32_t AddProgram(const ProgramRec& rec)
{
    auto& t = Programs();
    const int32_t used = UsedSlots();
    int32_t id = 100;
    int32_t freeSlot = -1;
    for (int32_t i = 0; i < used; ++i) {
        const int32_t slotId = t.Recs[static_cast<size_t>(i)].ID;
        if (slotId < 0) {
            if (freeSlot < 0) freeSlot = i;
        } else if (slotId >= id) {
            if (slotId == INT32_MAX) return -1;
            id = slotId + 1;
        }
    }
    if (freeSlot < 0) {
        // Grows by one; the array keeps one spare element beyond the count.
        freeSlot = used;
        t.Count = used + 1;
        t.Recs.Sized = true;
        t.Recs.Items.resize(static_cast<size_t>(t.Count) + 1);
    }
    NoteCatalogueChange();
    ProgramRec& slot = t.Recs[static_cast<size_t>(freeSlot)];
    slot = rec;
    slot.ID = id;
    return id;
}

int32_t SetProgram(const ProgramRec& rec)
{
    const int32_t i = ProgramIndex(rec.ID);
    if (i < 0) return AddProgram(rec);
    NoteCatalogueChange();
    Programs().Recs[static_cast<size_t>(i)] = rec;
    return rec.ID;
}

int32_t GetProgram(ProgramRec& rec, int32_t id)
{
    const int32_t i = ProgramIndex(id);
    if (i < 0) return -1;
    rec = Programs().Recs[static_cast<size_t>(i)];
    return 0;
}

std::string GetProgramTitle(int32_t id)
{
    const int32_t i = ProgramIndex(id);
    return i < 0 ? std::string() : Programs().Recs[static_cast<size_t>(i)].ProgTitle;
}

int32_t SwapProgram(int32_t id1, int32_t id2)
{
    const int32_t a = ProgramIndex(id1);
    const int32_t b = ProgramIndex(id2);
    if (a < 0 || b < 0 || a == b) return -1;
    std::swap(Programs().Recs[static_cast<size_t>(a)], Programs().Recs[static_cast<size_t>(b)]);
    NoteCatalogueChange();
    return 0;
}

void DeleteProgram(int32_t id)
{
    const int32_t i = ProgramIndex(id);
    if (i < 0) return;
    InitProgramRec(Programs().Recs[static_cast<size_t>(i)]);
    NoteCatalogueChange();
}

int32_t ListProgram(std::vector<int32_t>& ids)
{
    const auto& t = Programs();
    std::vector<int32_t> out;
    for (int32_t i = 0; i < UsedSlots(); ++i) {
        const int32_t id = t.Recs[static_cast<size_t>(i)].ID;
        if (id >= 0) out.push_back(id);
    }
    const int32_t n = static_cast<int32_t>(out.size());
    out.resize(out.size() + 1);
    ids = std::move(out);
    return n;
}

// ---------------------------------------------------------------- launcher

namespace {

// The number of files to take: n held to what the array holds.
size_t FileCount(const std::vector<std::string>& files, int32_t n)
{
    return n <= 0 ? 0 : std::min(files.size(), static_cast<size_t>(n));
}

// Starts an external program's row: 0 when the system started it, else -1.
int32_t StartRow(const ProgramRec& rec, const std::vector<std::string>& files)
{
    std::vector<std::string> line = ProgramStartLine(rec.ProgPath);
    if (line.empty()) return -1;
    const std::string program = line.front();
    line.erase(line.begin());
    line.insert(line.end(), files.begin(), files.end());
    return platform::StartProgram(program, line) > 0 ? 0 : -1;
}

// "X:" or "X:\..." with a letter X: a path on a drive.
bool IsDrivePath(std::string_view word)
{
    const bool letter = word.size() >= 2 && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
    return letter && word[1] == ':' && (word.size() == 2 || word[2] == '\\');
}

// A word as the host has it: a drive path as its host path ("" when no drive maps it).
std::string HostWord(const std::string& word) { return IsDrivePath(word) ? platform::HostPath(word) : word; }

} // namespace

std::string ProgramCommandLine(const ProgramRec& rec, const std::vector<std::string>& items, int32_t n)
{
    std::string line = rec.ProgPath + " ";
    const size_t count = FileCount(items, n);
    for (size_t i = 0; i < count; ++i) {
        if (rec.LongFlg == 1) line += '"' + items[i] + '"';
        else line += items[i];
        if (i + 1 < count) line += ' ';
    }
    return line;
}

std::vector<std::string> ProgramArguments(const ProgramRec& rec, const std::vector<std::string>& files, int32_t n)
{
    std::vector<std::string> args;
    const size_t count = FileCount(files, n);
    for (size_t i = 0; i < count; ++i) {
        const std::string path = rec.LongFlg == 1 ? files[i] : GetShortPath(files[i]);
        if (path.empty()) continue;
        std::string host = platform::HostPath(path);
        if (!host.empty()) args.push_back(std::move(host));
    }
    return args;
}

std::vector<std::string> ProgramStartLine(const std::string& progPath)
{
    // The line is read by the quoting rules, with two exceptions that the rules' own escapes
    // make: a backslash is always a character (the separator of a drive path, within quotes
    // too), and so is "%" (a program line has no field codes).
    std::string line;
    char quote = 0;
    for (const char c : progPath) {
        if (c == '%') {
            // Outside quotes "\%" is a plain "%"; within them the quote is closed around it.
            line += quote == 0 ? std::string("\\%") : std::string(1, quote) + "\\%" + quote;
        } else if (c == '\\' && quote != '\'') {
            line += "\\\\";
        } else {
            if (quote == 0 && (c == '"' || c == '\'')) quote = c;
            else if (c == quote) quote = 0;
            line += c;
        }
    }
    auto words = platform::SplitExecArgs(line);
    if (!words) {
        // Not a line by the rules (an apostrophe in a folder's name, say): the whole text is
        // the program's path, as it always was.
        platform::ExecArg whole;
        whole.text = progPath;
        words = std::vector<platform::ExecArg>{whole};
    }
    // The shortest run of words that names a program, as an unquoted path with blanks has
    // always been read.
    std::string program;
    size_t used = 0;
    for (size_t k = 0; k < words->size(); ++k) {
        if (k > 0 && ((*words)[k].quoted || (*words)[0].quoted)) break;
        program += (k > 0 ? " " : "") + (*words)[k].text;
        const std::string host = HostWord(program);
        if (!host.empty() && !platform::FindProgram(host).empty()) {
            used = k + 1;
            break;
        }
    }
    if (used == 0) return {};
    std::vector<std::string> out{HostWord(program)};
    for (size_t k = used; k < words->size(); ++k) {
        const std::string& w = (*words)[k].text;
        const std::string host = HostWord(w);
        out.push_back(host.empty() ? w : host);
    }
    return out;
}

int32_t ExecProgram(int32_t id)
{
    try {
        if (id == 0) return 0;
        if (id == 1) {
            PicViewer().View("");
            return 0;
        }
        ProgramRec rec;
        if (GetProgram(rec, id) != 0) return -1;
        return StartRow(rec, {});
    } catch (...) {
        return -1;
    }
}

int32_t ExecProgramFiles(int32_t id, const std::vector<std::string>& files, int32_t n, const std::string& verb)
{
    try {
        const size_t count = FileCount(files, n);
        if (id == 0) {
            // Every file is handed over, a refused one only marks the result.
            int32_t result = 0;
            for (size_t i = 0; i < count; ++i) {
                const std::string path = GetShortPath(files[i]);
                const int32_t started = verb.empty() ? ShellExecOpen(path, 1) : ShellExecVerb(verb, path, 1);
                if (started == 0) result = -1;
            }
            return result;
        }
        if (id == 1) {
            PicViewer().ViewList(files, static_cast<int32_t>(count));
            return 0;
        }
        ProgramRec rec;
        if (GetProgram(rec, id) != 0) return -1;
        return StartRow(rec, ProgramArguments(rec, files, n));
    } catch (...) {
        return -1;
    }
}
