#include "clsLogCtrl.h"

#include "DriveTable.h"
#include "HostServices.h"
#include "SystemServices.h"
#include "modStdLib.h"

#include <cstdio>

namespace {

// The mode's name in the mark lines; a mode above 3 has none.
std::string_view ModeName(int32_t mode)
{
    switch (mode) {
    case 0: return "(記録無し)";
    case 1: return "(障害のみ)";
    case 2: return "(障害と警告)";
    case 3: return "(全情報)";
    default: return "";
    }
}

// The letter of a message level; "" for a level that is never written.
std::string_view LevelLetter(int32_t mno)
{
    switch (mno) {
    case 0: return "情";
    case 1: return "警";
    case 2: return "軽";
    case 3: return "重";
    default: return "";
    }
}

// The mode a level needs at least.
int32_t LevelNeeds(int32_t mno) { return mno == 0 ? 3 : mno == 1 ? 2 : 1; }

std::string TimeStamp()
{
    const QDateTime now = platform::Now();
    const QDate d = now.date();
    const QTime t = now.time();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second());
    return buf;
}

// ReadTextFile answers valid UTF-8 only, so this default tells a failed read from any text.
constexpr std::string_view kUnread = "\xFF";

} // namespace

namespace kvlog {

std::string_view KeepLastLines(std::string_view text, int32_t limit)
{
    const int64_t keep = static_cast<int64_t>(limit) - 1;
    int64_t count = 0;
    size_t last = 0;
    for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) {
        ++count;
        last = at + 2;
    }
    if (last < text.size()) ++count;
    if (count < keep || keep < 0) return text;
    size_t pos = 0;
    for (int64_t skip = count - keep; skip > 0; --skip) {
        const size_t at = text.find("\r\n", pos);
        if (at == std::string_view::npos) return text.substr(text.size());
        pos = at + 2;
    }
    return text.substr(pos);
}

} // namespace kvlog

bool clsLogCtrl::Active() const { return !path_.empty() && level_ >= 1 && limit_ >= 1; }

void clsLogCtrl::SetUp(std::string_view lfnm, int32_t mode, int32_t linecount)
{
    limit_ = linecount;
    level_ = mode;
    if (lfnm.find('\\') != std::string_view::npos) {
        path_ = std::string(lfnm);
    } else {
        std::string folder = platform::WinPath(platform::DataHome());
        if (folder.empty() || folder.back() != '\\') folder += '\\';
        path_ = folder + std::string(lfnm);
    }
}

void clsLogCtrl::Output(int32_t mno, std::string_view msg)
{
    if (holding_ && !LevelLetter(mno).empty()) {
        if (held_.size() < kMaxHeld) held_.push_back({mno, std::string(msg), TimeStamp()});
        return;
    }
    if (!Active() || LevelLetter(mno).empty() || level_ < LevelNeeds(mno)) return;
    std::string text(LevelLetter(mno));
    text += ':';
    text += msg;
    WriteLine(text);
}

void clsLogCtrl::LogStart(std::string_view lfnm, int32_t mode, int32_t linecount)
{
    SetUp(lfnm, mode, linecount);
    if (Active()) WriteLine(std::string("●:ログ記録開始") + std::string(ModeName(level_)));
    WriteHeld();
}

void clsLogCtrl::Hold() { holding_ = true; }

void clsLogCtrl::WriteHeld()
{
    holding_ = false;
    std::vector<Held> held;
    held.swap(held_);
    for (const Held& h : held) {
        if (!Active() || level_ < LevelNeeds(h.mno)) continue;
        WriteLine(std::string(LevelLetter(h.mno)) + ':' + h.text, h.stamp);
    }
}

void clsLogCtrl::LogReStart(std::string_view lfnm, int32_t mode, int32_t linecount)
{
    SetUp(lfnm, mode, linecount);
    if (Active()) WriteLine(std::string("○:ログ設定変更") + std::string(ModeName(level_)));
    WriteHeld();
}

void clsLogCtrl::LogEnd()
{
    if (Active()) WriteLine("○:ログ記録終了");
    level_ = 0;
}

void clsLogCtrl::WriteLine(std::string_view text, const std::string& stamp)
{
    std::string old = ReadTextFile(path_, kUnread);
    if (old == kUnread) {
        // A log that is there but cannot be read is kept as it is; only this line is lost.
        if (IsPathExist(path_)) return;
        old.clear();
    }
    const std::string_view kept = kvlog::KeepLastLines(old, limit_);
    std::string out;
    out.reserve(kept.size() + text.size() + 24);
    out += kept;
    out += stamp.empty() ? TimeStamp() : stamp;
    out += ' ';
    out += text;
    out += "\r\n";
    // The log reports nothing: a line that cannot be written is lost.
    WriteTextFile(path_, out);
}

clsLogCtrl& RunLog()
{
    static clsLogCtrl log;
    return log;
}
