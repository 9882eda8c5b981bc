// The run log: "Kavrel.log" in the program folder, a rolling text file of what happened while
// the image manager ran. Each line is "YYYY/MM/DD HH:MM:SS " + its text + CR LF; the file keeps
// the newest `linecount` lines. Every line rereads and rewrites the whole file (through a
// temporary file, so a failed write loses the line, never the file). Off until LogStart with a
// mode of 1 or more; nothing it does reports a failure. After Hold() lines are held, with their
// times, and written by the next LogStart (or LogReStart) after its mark line, as the mode
// admits them: what the start-up does before the log can know its file and mode (the
// catalogue's load) is not lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class clsLogCtrl {
public:
    // One message line when the log is on and the mode admits the level: 3 and 2 (faults) at
    // mode 1 and above, 1 (warnings) at mode 2 and above, 0 (information) at mode 3 and above.
    // Other levels are never written.
    void Output(int32_t mno, std::string_view msg);
    // Sets the line limit, the mode and the file: lfnm as it is when it holds a "\", else the
    // program folder's file of that name. Writes "●:ログ記録開始" + the mode's name when on.
    void LogStart(std::string_view lfnm, int32_t mode, int32_t linecount);
    // As LogStart, with the mark "○:ログ設定変更" + the mode's name.
    void LogReStart(std::string_view lfnm, int32_t mode, int32_t linecount);
    // Writes "○:ログ記録終了" when on, then turns the log off; the file and the limit stay.
    void LogEnd();
    // Holds the lines given from now until the next LogStart or LogReStart (at most 200).
    void Hold();
    // The log file's path; "" before the first LogStart.
    const std::string& LogFileName() const { return path_; }

private:
    bool Active() const;
    void SetUp(std::string_view lfnm, int32_t mode, int32_t linecount);
    void WriteLine(std::string_view text, const std::string& stamp = {});
    // Writes the held lines (once), as the mode admits them.
    void WriteHeld();

    // A line given before the first LogStart.
    struct Held {
        int32_t mno = 0;
        std::string text;
        std::string stamp;
    };
    static constexpr size_t kMaxHeld = 200;
    std::vector<Held> held_;
    bool holding_ = false;

    std::string path_;
    int32_t level_ = 0;
    int32_t limit_ = 0;
};

// The program's one log, reachable from every part of it.
clsLogCtrl& RunLog();

namespace kvlog {
// The text kept before a new line when the file may hold `limit` lines: the last limit - 1 of
// the old text's lines (each ends with CR LF; a remainder without one counts as a line too).
std::string_view KeepLastLines(std::string_view text, int32_t limit);
} // namespace kvlog
