/*
 * Converts between OLE dates and a day plus seconds, and runs a modal dialog in which a day is
 * picked. View splits the caller's date into a selected day and a time of day, and 選択 joins the
 * two again. The selected day and the shown month are separate state: the arrows move the month, a
 * click changes the day, and CalShow redraws the grid from both. A handler therefore changes the
 * state first and calls CalShow afterwards.
 */
#include "fomCalendarSelect.h"

#include "FormCommon.h"
#include "SystemServices.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <cmath>

namespace kvdate {

namespace {
// Day numbers of the first and the last day a date can hold, counted from 1899-12-30.
const int64_t kEpoch = QDate(1899, 12, 30).toJulianDay();
const int64_t kFirst = QDate(100, 1, 1).toJulianDay() - kEpoch;
const int64_t kLast = QDate(9999, 12, 31).toJulianDay() - kEpoch;
} // namespace

// Truncates towards zero to get the day and takes the distance from it as the time, so the
// fraction counts forward on negative dates too: -1.25 gives day -1, 1899-12-29, and 0.25 × 86400
// = 21600 seconds, 06:00.
void OleDateParts(double date, QDate& day, int32_t& seconds)
{
    if (!std::isfinite(date)) date = 0;
    double whole = std::trunc(date);
    // The limits are tested while the number is still a double, since converting one too large for
    // int64_t is undefined. A date before the range becomes its first midnight, one after it the
    // last second.
    if (whole < static_cast<double>(kFirst)) {
        day = QDate::fromJulianDay(kEpoch + kFirst);
        seconds = 0;
        return;
    }
    if (whole > static_cast<double>(kLast)) {
        day = QDate::fromJulianDay(kEpoch + kLast);
        seconds = 86399;
        return;
    }
    auto days = static_cast<int64_t>(whole);
    auto secs = static_cast<int64_t>(std::nearbyint(std::fabs(date - whole) * 86400.0));
    // A fraction of 0.999999 is 86399.91 seconds and rounds to 86400, which is no time of day. The
    // last day has no next midnight, so its time stops at 86399.
    if (secs >= 86400) { // rounds up to the next midnight
        secs = 0;
        if (days < kLast) ++days;
        else secs = 86399;
    }
    day = QDate::fromJulianDay(kEpoch + days);
    seconds = static_cast<int32_t>(secs);
}

// The fraction is moved away from zero, the reverse of OleDateParts: 1899-12-29 at 06:00 is -1 -
// 0.25 = -1.25. Adding it would give -0.75, which reads back as 1899-12-30 at 18:00.
double OleDateOf(const QDate& day, int32_t seconds)
{
    const auto days = static_cast<double>(day.toJulianDay() - kEpoch);
    const double frac = seconds / 86400.0;
    return days < 0 ? days - frac : days + frac;
}

} // namespace kvdate

namespace {

const char* const kWeekHeads[7] = {"日", "月", "火", "水", "木", "金", "土"};
// Days of each month, two digits a month; February gains a day in a leap year.
const char kMonthDays[] = "312831303130313130313031";

int DaysInMonth(int y, int m)
{
    int n = (kMonthDays[2 * m - 2] - '0') * 10 + (kMonthDays[2 * m - 1] - '0');
    if (m == 2 && QDate::isValid(y, 2, 29)) ++n;
    return n;
}

// Auto-default is off because a QPushButton in a dialog otherwise takes over Enter when it has the
// focus; Enter stays with 選択.
QPushButton* Button(QWidget* parent, const char* caption, int x, int y, int w, int h)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(QWidget* parent, const QString& caption, int x, int y, int w, int h)
{
    auto* l = new QLabel(caption, parent);
    l->setGeometry(x, y, w, h);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

constexpr int kCellW = 32;
constexpr int kCellH = 24;
constexpr int kMargin = 8;

} // namespace

fomCalendarSelect::fomCalendarSelect(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QString::fromUtf8("日付入力"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(kvform::GothicFont(9));

    const int gridW = 7 * kCellW;
    int y = kMargin;
    cmdYearLeft = Button(this, "＜", kMargin, y, 24, 24);
    lblYear = Label(this, QString(), kMargin + 24, y, 64, 24);
    cmdYearRight = Button(this, "＞", kMargin + 88, y, 24, 24);
    cmdMonthLeft = Button(this, "＜", kMargin + gridW - 96, y, 24, 24);
    lblMonth = Label(this, QString(), kMargin + gridW - 72, y, 48, 24);
    cmdMonthRight = Button(this, "＞", kMargin + gridW - 24, y, 24, 24);
    QFont big = kvform::GothicFont(11);
    lblYear->setFont(big);
    lblMonth->setFont(big);

    y += 30;
    for (int c = 0; c < 7; ++c) {
        lblWeek[c] = Label(this, QString::fromUtf8(kWeekHeads[c]), kMargin + c * kCellW, y, kCellW, 18);
        if (c == 0) lblWeek[c]->setStyleSheet(QStringLiteral("color: #c00000"));
        if (c == 6) lblWeek[c]->setStyleSheet(QStringLiteral("color: #0000c0"));
    }
    y += 20;
    Picture1 = new QWidget(this);
    Picture1->setGeometry(kMargin, y, gridW, 6 * kCellH);
    // Six rows of seven are enough: a month of 31 days that starts on Saturday needs 6 + 31 = 37
    // cells.
    for (int i = 0; i < 42; ++i) {
        auto* b = new QPushButton(Picture1);
        b->setGeometry((i % 7) * kCellW, (i / 7) * kCellH, kCellW, kCellH);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        optDays[i] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { optDays_Click(i); });
    }
    y += 6 * kCellH + 10;
    const int bw = (gridW - 2 * 6) / 3;
    cmdNow = Button(this, "今日", kMargin, y, bw, 26);
    cmdSelect = Button(this, "選択", kMargin + bw + 6, y, bw, 26);
    cmdCancel = Button(this, "ｷｬﾝｾﾙ", kMargin + 2 * (bw + 6), y, bw, 26);
    cmdSelect->setDefault(true);
    setFixedSize(gridW + 2 * kMargin, y + 26 + kMargin);

    connect(cmdYearLeft, &QPushButton::clicked, this, [this] { MoveMonths(-12); });
    connect(cmdYearRight, &QPushButton::clicked, this, [this] { MoveMonths(12); });
    connect(cmdMonthLeft, &QPushButton::clicked, this, [this] { MoveMonths(-1); });
    connect(cmdMonthRight, &QPushButton::clicked, this, [this] { MoveMonths(1); });
    connect(cmdNow, &QPushButton::clicked, this, [this] {
        selected_ = platform::Now().date();
        shown_ = selected_;
        CalShow();
    });
    connect(cmdSelect, &QPushButton::clicked, this, [this] {
        chosen_ = kvdate::OleDateOf(selected_, timeOfDay_);
        result_ = 0;
        accept();
    });
    // ｷｬﾝｾﾙ, Esc and the close box all end here, the result staying -1.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Until View hands in a date, the calendar shows today.
    selected_ = platform::Now().date();
    shown_ = selected_;
    CalShow();
}

// result_ goes back to -1 before exec; a 0 left from an earlier call would otherwise turn a cancel
// into a choice.
int32_t fomCalendarSelect::View(double& d)
{
    kvdate::OleDateParts(d, selected_, timeOfDay_);
    result_ = -1;
    shown_ = selected_;
    CalShow();
    if (parentWidget()) {
        const QPoint c = parentWidget()->window()->geometry().center();
        move(c - QPoint(width() / 2, height() / 2));
    }
    exec();
    if (result_ >= 0) d = chosen_;
    return result_;
}

void fomCalendarSelect::CalShow()
{
    const int y = shown_.year();
    const int m = shown_.month();
    // Sunday's 7 becomes 0, so the offset is the number of blank cells before day 1. A month that
    // starts on Wednesday has offset 3, and cell 3 then shows 3 + 1 - 3 = 1.
    const int offset = QDate(y, m, 1).dayOfWeek() % 7; // Qt counts Monday 1 to Sunday 7
    const int days = DaysInMonth(y, m);
    const QDate today = platform::Now().date();

    cmdYearLeft->setEnabled(y > 100);
    cmdMonthLeft->setEnabled(m > 1 || y > 100);
    lblYear->setText(QStringLiteral("%1").arg(y, 2, 10, QLatin1Char('0')) + QString::fromUtf8("年"));
    lblMonth->setText(QString::number(m) + QString::fromUtf8("月"));

    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            QPushButton* b = optDays[r * 7 + c];
            const int day = r * 7 + c + 1 - offset;
            QFont f = b->font();
            if (day < 1 || day > days) {
                b->setText(QString());
                b->setEnabled(false);
                b->setChecked(false);
                f.setBold(false);
            } else {
                b->setText(QString::number(day));
                b->setEnabled(true);
                // Set on each redraw because a click toggles a checkable button: clicking the
                // selected day again would otherwise leave it unpressed.
                b->setChecked(selected_ == QDate(y, m, day));
                f.setBold(today == QDate(y, m, day));
            }
            b->setFont(f);
        }
    }
    update();
}

// Takes the day from the button's caption, so it relies on the last CalShow having drawn shown_'s
// month. A blank cell gives 0 and selects nothing.
void fomCalendarSelect::optDays_Click(int index)
{
    const int day = optDays[index]->text().toInt();
    if (day >= 1) selected_ = QDate(shown_.year(), shown_.month(), day);
    CalShow();
}

// Leaves selected_ alone, so 選択 returns the selected day even when another month is in view. The
// day within shown_ may shrink on the way, which does not matter: shown_ is read for its year and
// month only.
void fomCalendarSelect::MoveMonths(int32_t months)
{
    const QDate to = shown_.addMonths(months); // a missing day becomes the month's last
    // The calendar holds the years 100 to 9999; a step beyond them is ignored.
    if (!to.isValid() || to.year() < 100 || to.year() > 9999) return;
    shown_ = to;
    CalShow();
}
