// The file search: the catalogued files of a location whose name matches a pattern, whose date
// of one of six kinds lies in a day range or a past period, and whose contents hold a text. The
// candidates are tested one by one, the cheap tests on the catalogue record first; the run yields
// to the message loop, shows its progress in the dialog's caption and stops when the dialog
// raises the abort flag. The catalogue is never changed.
#pragma once

#include "DataBaseRec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// Which date of a file the date test reads.
enum FileDateKind : int32_t {
    kFileDateNone = 0,
    kFileDateWritten = 1,   // the record's file time (last write as catalogued)
    kFileDateCreated = 2,   // creation time on the disk now (else the record's file time)
    kFileDateAccessed = 3,  // last access on the disk now (else the record's file time)
    kFileDateUpdated = 4,   // the record's update date
    kFileDateRegistered = 5,// the record's registration date
    kFileDateSeen = 6,      // the record's last-seen date
};

// How the date is tested.
enum FilePeriodType : int32_t {
    kPeriodDays = 0,   // StartDay to EndDay, both days included
    kPeriodMonths = 1, // at most Month calendar months before the start of the run
    kPeriodPastDays = 2,
    kPeriodHours = 3,
};

struct FileSearchCond {
    std::string Name;          // pattern as the person typed it, ASCII letters upper-cased; "" any name
    int32_t Location = -1;     // -1 all searchable albums, -2 the shown files, else an AID
    int16_t SubFlg = 0;        // non-zero: the registered folders below too
    std::string Memo;          // text the contents must hold; "" no content test
    int32_t DateInfo = kFileDateNone;
    int32_t DateType = kPeriodDays;
    double StartDay = 0;       // catalogue dates (days since 1899-12-30, local)
    double EndDay = 0;
    int32_t Month = 0;
    int32_t Day = 0;
    int32_t Hour = 0;
    std::vector<int32_t> FFIDs; // the shown files (location -2), list order
    int32_t nFFID = 0;
    QWidget* Frm = nullptr;     // the window whose caption carries the progress
};

// Runs the search: the number of hits, FIDs holding them from index 0 in candidate order (cut to
// the hits). An aborted run returns the hits found until then.
int32_t SearchFiles(const FileSearchCond& cond, std::vector<int32_t>& FIDs);

// The name pattern a person typed, over the names as the catalogue keeps them: the pattern
// stands for what the person reads of a name (platform::NameForPeople). "*", "?", "#" and the
// lists "[...]" keep their meaning; every other character stands for itself in the host name,
// so a typed ":" (or \ " < > |) takes the escape the catalogue keeps for it, and a typed
// character of the escape range takes that character's escaped bytes. U+FFFD, the sign a person
// sees for a byte that begins no character, takes any such byte or a real U+FFFD; a control
// picture ("␉" for a tab) takes its control character or itself. In a list a member is
// mapped alike ("[*:]" takes a real "*" or ":"); a range ("[A-Z]") is kept as typed.
std::string NamePatternFromPeople(std::string_view typed);

// True when the record passes every test that is set: name, then date, then text. Past periods
// are measured from SearchStartTime. The name test takes cond.Name as typed.
bool FileMatches(const FileSearchCond& cond, const FileRec& rec);

// Calendar boundaries crossed from date d to date t (catalogue dates, local wall clock): months,
// days and o'clock hours. Negative when d lies after t.
int64_t MonthsBetween(double d, double t);
int64_t DaysBetween(double d, double t);
int64_t HoursBetween(double d, double t);

// True when the file at the Windows path holds the text as its CP932 bytes or as its UTF-8
// bytes. False when the file is missing, unreadable, no regular file or shorter than the text.
bool IsTextInFileAnyCode(std::string_view path, std::string_view text);
// True when the regular file at the host path holds the first bytes or the second (an empty
// one is not looked for); read in overlapping windows, once for both.
bool IsBytesInHostFile(const std::string& hostPath, std::string_view first, std::string_view second = {});
// True when the bytes hold the first or the second (an empty one is not looked for): the search
// of one window of a file.
bool HasEitherBytes(std::string_view bytes, std::string_view first, std::string_view second);
