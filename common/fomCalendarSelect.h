// The month calendar in which the user picks a day: one month as a grid of day buttons, steps
// by month and by year, today in bold. The chosen day comes back with the time of day of the
// date handed in.
#pragma once

#include <QDate>
#include <QDialog>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QWidget;

// OLE dates (days since 1899-12-30; before that day the fraction is still the time of day
// counted forward from midnight).
namespace kvdate {
// The calendar day and the seconds since midnight (to the nearest second) of a date. A date that
// is not finite counts as 1899-12-30; one outside the years 100 to 9999 stops at their ends.
void OleDateParts(double date, QDate& day, int32_t& seconds);
// The date of a calendar day at a time of day in seconds (0 to 86399).
double OleDateOf(const QDate& day, int32_t seconds);
} // namespace kvdate

class fomCalendarSelect : public QDialog {
public:
    explicit fomCalendarSelect(QWidget* owner = nullptr);

    // Shows the calendar at d's day. 0 after 選択 with d set to the selected day at d's time of
    // day; -1 after ｷｬﾝｾﾙ, Esc or the close box, with d unchanged.
    int32_t View(double& d);
    // Redraws the grid and the labels for the shown month and the selected day.
    void CalShow();

    QLabel* lblYear;
    QLabel* lblMonth;
    QPushButton* cmdYearLeft;
    QPushButton* cmdYearRight;
    QPushButton* cmdMonthLeft;
    QPushButton* cmdMonthRight;
    std::array<QLabel*, 7> lblWeek{};
    QWidget* Picture1;
    std::array<QPushButton*, 42> optDays{};
    QPushButton* cmdNow;
    QPushButton* cmdSelect;
    QPushButton* cmdCancel;

private:
    void optDays_Click(int index);
    void MoveMonths(int32_t months);

    int32_t timeOfDay_ = 0; // seconds since midnight
    QDate selected_;
    QDate shown_;
    double chosen_ = 0;
    int32_t result_ = -1;
};
