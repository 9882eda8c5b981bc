/*
 * Drives the calendar dialog as a user would and checks the date it hands back. Run() opens the
 * form on an OLE date through View() while a script clicks its buttons; the script has to close
 * the form for View() to return. A result of 0 means the date was chosen: the day may be new, the
 * time of day stays. A result of -1 leaves the caller's date as it was. The last test checks the
 * conversions between OLE dates and day plus seconds, on which the other tests build their dates.
 */
#include "fomCalendarSelect.h"

#include "FormTestSupport.h"
#include "SystemServices.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <functional>

namespace {

using kvdate::OleDateOf;
using kvdate::OleDateParts;

// The time is passed on as seconds of the day: 20 May 2002, 15:30 is 55800 seconds and gives about
// 37396.6458.
double At(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    return OleDateOf(QDate(y, m, d), h * 3600 + n * 60 + s);
}

QString U(const char* s) { return QString::fromUtf8(s); }

class CalendarTest : public ::testing::Test {
protected:
    void SetUp() override { old_ = platform::SetClock(&clock_); }
    void TearDown() override { platform::SetClock(old_); }

    // Opens the calendar on d, runs the script inside it and returns View's result.
    int32_t Run(double& d, const std::function<void(fomCalendarSelect&)>& script)
    {
        // The script has to be registered first, because View() comes back only after the form has
        // closed.
        formtest::WhenShown(&form_, [&] { script(form_); });
        return form_.View(d);
    }
    // The grid's day buttons that show a day.
    static int EnabledDays(const fomCalendarSelect& f)
    {
        // Cells before day 1 and after the last day are disabled, so the enabled ones count the
        // days of the month shown.
        int n = 0;
        for (auto* b : f.optDays) n += b->isEnabled() ? 1 : 0;
        return n;
    }
    static int IndexOfDay(const fomCalendarSelect& f, int day)
    {
        // Six weeks of seven cells. Blank cells have no text and cannot match. Callers use the
        // result directly as an index, so they may ask only for a day that the month shown has; -1
        // stands for a day it lacks.
        for (int i = 0; i < 42; ++i)
            if (f.optDays[i]->text() == QString::number(day)) return i;
        return -1;
    }

    // Today, for the form, is 14 May 2002 unless a test sets the clock.
    platform::FakeClock clock_{QDateTime(QDate(2002, 5, 14), QTime(9, 0))};
    platform::Clock* old_ = nullptr;
    fomCalendarSelect form_;
};

TEST_F(CalendarTest, CaptionsAndPickingADayKeepTheTimeOfDay)
{
    double d = At(2002, 5, 20, 15, 30, 0);
    const int32_t r = Run(d, [](fomCalendarSelect& f) {
        EXPECT_EQ(f.windowTitle(), U("日付入力"));
        const char* heads[] = {"日", "月", "火", "水", "木", "金", "土"};
        for (int c = 0; c < 7; ++c) EXPECT_EQ(f.lblWeek[c]->text(), U(heads[c]));
        EXPECT_EQ(f.cmdYearLeft->text(), U("＜"));
        EXPECT_EQ(f.cmdYearRight->text(), U("＞"));
        EXPECT_EQ(f.cmdMonthLeft->text(), U("＜"));
        EXPECT_EQ(f.cmdMonthRight->text(), U("＞"));
        EXPECT_EQ(f.cmdNow->text(), U("今日"));
        EXPECT_EQ(f.cmdSelect->text(), U("選択"));
        EXPECT_EQ(f.cmdCancel->text(), U("ｷｬﾝｾﾙ"));
        EXPECT_TRUE(f.cmdSelect->isDefault());
        EXPECT_EQ(f.lblYear->text(), U("2002年"));
        EXPECT_EQ(f.lblMonth->text(), U("5月"));
        // May 2002 begins on a Wednesday; the 20th is pressed, today (the 14th) bold.
        EXPECT_EQ(IndexOfDay(f, 1), 3);
        EXPECT_TRUE(f.optDays[IndexOfDay(f, 20)]->isChecked());
        EXPECT_TRUE(f.optDays[IndexOfDay(f, 14)]->font().bold());
        EXPECT_FALSE(f.optDays[IndexOfDay(f, 20)]->font().bold());
        formtest::SaveShot(&f, "fomCalendarSelect");
        f.optDays[IndexOfDay(f, 3)]->click();
        EXPECT_TRUE(f.optDays[IndexOfDay(f, 3)]->isChecked());
        EXPECT_FALSE(f.optDays[IndexOfDay(f, 20)]->isChecked());
        f.cmdSelect->click();
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(d, At(2002, 5, 3, 15, 30, 0));
}

// The first index is the weekday of day 1, with Sunday as 0. The last day sits at first index plus
// days minus 1: for March 2003 that is 6 + 31 - 1 = 36, in row 5 counted from 0, which is why the
// grid needs six rows.
TEST_F(CalendarTest, GridOfAMonth)
{
    struct Case {
        int y, m;
        int firstIndex; // the button of day 1
        int days;
    };
    const Case cases[] = {
        {2003, 3, 6, 31},  // begins on a Saturday: the 31st reaches row 5
        {2002, 9, 0, 30},  // begins on a Sunday
        {1900, 2, 4, 28},  // a century that is no leap year
        {2000, 2, 2, 29},  // a fourth century that is
        {2004, 2, 0, 29},
        {100, 1, 5, 31},   // the first month a date can hold
        {9999, 12, 3, 31}, // the last
    };
    for (const auto& c : cases) {
        double d = At(c.y, c.m, 1);
        Run(d, [&](fomCalendarSelect& f) {
            EXPECT_EQ(IndexOfDay(f, 1), c.firstIndex) << c.y << "/" << c.m;
            EXPECT_EQ(EnabledDays(f), c.days) << c.y << "/" << c.m;
            EXPECT_EQ(IndexOfDay(f, c.days), c.firstIndex + c.days - 1);
            for (auto* b : f.optDays)
                if (!b->isEnabled()) {
                    EXPECT_TRUE(b->text().isEmpty());
                    EXPECT_FALSE(b->isChecked());
                }
            f.reject();
        });
    }
    double d = At(2003, 3, 31);
    Run(d, [&](fomCalendarSelect& f) {
        EXPECT_EQ(IndexOfDay(f, 31) / 7, 5);
        formtest::SaveShot(&f, "fomCalendarSelect-2003-03");
        f.reject();
    });
}

// Browsing changes only the month on display. The selected date is neither moved nor cut to a
// shorter month, so Select returns 31 January 2003 although February 2004 is showing.
TEST_F(CalendarTest, BrowsingKeepsTheSelectedDay)
{
    double d = At(2003, 1, 31, 8, 0, 0);
    const int32_t r = Run(d, [](fomCalendarSelect& f) {
        f.cmdMonthRight->click(); // January 31 + one month: February
        EXPECT_EQ(f.lblYear->text(), U("2003年"));
        EXPECT_EQ(f.lblMonth->text(), U("2月"));
        EXPECT_EQ(EnabledDays(f), 28);
        // The selected day lies in another month, so no button may look pressed.
        for (auto* b : f.optDays) EXPECT_FALSE(b->isChecked());
        f.cmdYearRight->click();
        EXPECT_EQ(f.lblYear->text(), U("2004年"));
        EXPECT_EQ(EnabledDays(f), 29);
        f.cmdSelect->click();
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(d, At(2003, 1, 31, 8, 0, 0));
}

TEST_F(CalendarTest, TodayButtonAndBoldToday)
{
    // Set before the form opens, and in another month than the date, so that the today button has
    // to change year, month and day.
    clock_.SetNow(QDateTime(QDate(2010, 7, 4), QTime(23, 0)));
    double d = At(2002, 5, 20, 6, 0, 0);
    const int32_t r = Run(d, [](fomCalendarSelect& f) {
        for (auto* b : f.optDays) EXPECT_FALSE(b->font().bold()); // today is not in May 2002
        f.cmdNow->click();
        EXPECT_EQ(f.lblYear->text(), U("2010年"));
        EXPECT_EQ(f.lblMonth->text(), U("7月"));
        QPushButton* today = f.optDays[IndexOfDay(f, 4)];
        EXPECT_TRUE(today->isChecked());
        EXPECT_TRUE(today->font().bold());
        f.cmdSelect->click();
    });
    EXPECT_EQ(r, 0);
    // The day comes from the clock, but the time is the 6:00 of the date passed in, not the
    // clock's 23:00.
    EXPECT_EQ(d, At(2010, 7, 4, 6, 0, 0));
}

// The two ends behave differently. At the lower end the buttons that would leave the range are
// disabled; at the upper end they stay enabled and a click changes nothing.
TEST_F(CalendarTest, EndsOfTheSupportedYears)
{
    double d = At(100, 1, 15);
    Run(d, [](fomCalendarSelect& f) {
        EXPECT_FALSE(f.cmdYearLeft->isEnabled());
        EXPECT_FALSE(f.cmdMonthLeft->isEnabled());
        f.cmdMonthRight->click();
        // February 100 is showing: a month back is January 100, still in range, but a year back
        // would be February 99.
        EXPECT_FALSE(f.cmdYearLeft->isEnabled());
        EXPECT_TRUE(f.cmdMonthLeft->isEnabled());
        f.cmdYearRight->click();
        // From February 101 a year back is February 100, so the button is available again.
        EXPECT_TRUE(f.cmdYearLeft->isEnabled());
        f.reject();
    });
    d = At(9999, 12, 31);
    Run(d, [](fomCalendarSelect& f) {
        EXPECT_TRUE(f.cmdMonthRight->isEnabled());
        f.cmdMonthRight->click();
        f.cmdYearRight->click();
        EXPECT_EQ(f.lblYear->text(), U("9999年"));
        EXPECT_EQ(f.lblMonth->text(), U("12月"));
        EXPECT_TRUE(f.optDays[IndexOfDay(f, 31)]->isChecked());
        f.cmdMonthLeft->click();
        f.cmdYearRight->click(); // November 9999 + one year is beyond the range too
        EXPECT_EQ(f.lblMonth->text(), U("11月"));
        f.reject();
    });
    // Two-digit years keep two digits.
    d = At(105, 3, 1);
    Run(d, [](fomCalendarSelect& f) {
        EXPECT_EQ(f.lblYear->text(), U("105年"));
        f.reject();
    });
}

TEST_F(CalendarTest, CancelEscAndCloseBoxLeaveTheDate)
{
    const std::function<void(fomCalendarSelect&)> ends[] = {
        [](fomCalendarSelect& f) { f.cmdCancel->click(); },
        [](fomCalendarSelect& f) {
            // sendEvent delivers the event at once and does not take ownership of it, so it can
            // live on the stack.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&f, &esc);
        },
        [](fomCalendarSelect& f) { f.close(); },
    };
    for (const auto& end : ends) {
        double d = At(2002, 5, 20, 15, 30, 0);
        const double before = d;
        const int32_t r = Run(d, [&](fomCalendarSelect& f) {
            // A day is picked before each way out; an unchanged date then proves that the pick was
            // dropped.
            f.optDays[IndexOfDay(f, 3)]->click();
            end(f);
        });
        EXPECT_EQ(r, -1);
        EXPECT_EQ(d, before);
    }
}

TEST_F(CalendarTest, EnterChoosesAndDatesBefore1900KeepTheirTime)
{
    double d = At(1850, 6, 15, 18, 0, 0);
    // Before 30 December 1899 the whole part counts days backwards, while the fraction still
    // counts the time forwards from midnight: day -18095, and .75 for 18:00.
    EXPECT_EQ(d, -18095.75);
    const int32_t r = Run(d, [](fomCalendarSelect& f) {
        f.optDays[IndexOfDay(f, 20)]->click();
        // In a QDialog, Enter clicks the default button, and that role can follow the focus
        // between push buttons, so the focus is put on Select first.
        f.cmdSelect->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&f, &enter);
    });
    EXPECT_EQ(r, 0);
    QDate day;
    int32_t secs = 0;
    // 20 June is day -18090, so the result stands for -18090.75. Adding five days to the number
    // works here, but a change of sign would turn the time around; comparing day and seconds
    // avoids such arithmetic.
    OleDateParts(d, day, secs);
    EXPECT_EQ(day, QDate(1850, 6, 20));
    EXPECT_EQ(secs, 18 * 3600);
}

// The whole part, cut towards zero, counts days from 30 December 1899, and the size of the
// fraction is the time: -1.25 is the 29th at 21600 seconds. A fraction that rounds to a full day
// moves on to the next midnight, also for negative dates: -2.99999999 goes from the 28th to the
// 29th. Values beyond the range end at its first or last second, and NaN counts as 0.
TEST(OleDate, PartsOfDates)
{
    struct Case {
        double date;
        QDate day;
        int32_t seconds;
    };
    const Case cases[] = {
        {0.0, QDate(1899, 12, 30), 0},
        {-0.5, QDate(1899, 12, 30), 43200},
        {-1.25, QDate(1899, 12, 29), 21600},
        {37396.6458333333, QDate(2002, 5, 20), 55800},
        {2.99999999, QDate(1900, 1, 2), 0}, // rounds to the next midnight
        {-2.99999999, QDate(1899, 12, 29), 0},
        {1e300, QDate(9999, 12, 31), 86399},
        {-1e300, QDate(100, 1, 1), 0},
        {std::nan(""), QDate(1899, 12, 30), 0},
    };
    for (const auto& c : cases) {
        QDate day;
        // No valid time is -1, so a call that left the seconds unset would fail the check.
        int32_t secs = -1;
        OleDateParts(c.date, day, secs);
        EXPECT_EQ(day, c.day) << c.date;
        EXPECT_EQ(secs, c.seconds) << c.date;
    }
    // The way back: for a negative day the time is subtracted, -1 - 0.25, and for a positive one
    // added, 2 + 0.5.
    EXPECT_EQ(OleDateOf(QDate(1899, 12, 29), 21600), -1.25);
    EXPECT_EQ(OleDateOf(QDate(1900, 1, 1), 43200), 2.5);
}

} // namespace
