/*
 * Runs the file search dialog: it turns the typed name, text, place and date conditions into a
 * FileSearchCond, has SearchFiles collect the matching IDs and makes a result folder from them in
 * the panes. Search() loads the controls from Settings.Search, then shows the dialog modally. A
 * click on the search button checks the input, saves it back to Settings.Search, moves the
 * conditions to m_cond and calls RunFileSearch, which also builds the folder's title. A run with
 * hits closes the dialog, while one without hits leaves it open for another try unless a close was
 * asked for meanwhile. Dates are typed freely, Japanese eras included, and read by ParseDay.
 */
#include "fomSearchFile.h"

#include "FormCommon.h"
#include "SearchCommon.h"
#include "SystemServices.h"
#include "fomCalendarSelect.h"
#include "modFileListCtrl.h"
#include "modKeyWordCtrl.h"
#include "modSettings.h"
#include "modStrings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>
#include <iterator>

namespace {

constexpr const char* kCaption = "ファイル検索";
constexpr const char* kTitleHead = "ﾌｧｲﾙ該当 ";
constexpr const char* kBadDay = "日付指定が不正です。";
constexpr const char* kBadMonths = "過去の月数が不正です。";
constexpr const char* kBadDays = "過去の日数が不正です。";
constexpr const char* kBadHours = "過去の時間数が不正です。";

// The entries of cboDateInfo in order; entry i carries date kind i + 1.
constexpr const char* kDateInfoItems[6] = {
    "変更されたファイル",          "作成されたファイル",         "アクセスされたファイル",
    "Kavrelで情報更新されたファイル", "Kavrelに登録されたファイル", "Kavrelで表示したファイル",
};
// The word of each date kind in a result title.
constexpr const char* kKindWords[6] = {"更新", "作成", "アクセス", "DB更新", "DB作成", "DBアクセス"};

// Q and S convert between the UTF-8 text of settings and conditions and the QString of the
// controls. The length is passed along, so the view needs no terminating null.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& q) { return q.toStdString(); }

// The form written into the day boxes; ParseDay reads it back, and "2001/05/31" just fills their
// limit of 10 characters.
QString DayText(const QDate& d) { return d.toString(QStringLiteral("yyyy/MM/dd")); }

// The patterns that mean any name.
bool AnyName(const std::string& pattern)
{
    // cmdSearch_Click empties a name that matches here, so the condition, the saved setting and
    // the result title all treat it like a name box left blank.
    return pattern == "*" || pattern == "*.*" || pattern == "**" || pattern == "***";
}

} // namespace

fomSearchFile::fomSearchFile(QWidget* parent, ISearchPanes& panes) : SearchDialog(parent), m_panes(panes)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomSearchFile"));
    setWindowTitle(Q(kCaption));

    picPanel = new QWidget(this);
    picPanel->setObjectName(QStringLiteral("picPanel"));

    // Makes a named line edit with a length limit. The limit holds for text set by the program as
    // well as for typing.
    auto line = [](const char* name, int maxLength, QWidget* parent) {
        auto* t = new QLineEdit(parent);
        t->setObjectName(QString::fromLatin1(name));
        t->setMaxLength(maxLength);
        return t;
    };
    txtName = line("txtName", 256, picPanel);
    txtName->setMinimumWidth(300);
    lblName = new QLabel(Q("ファイル名(&N)："), picPanel);
    lblName->setBuddy(txtName);
    txtMemo = line("txtMemo", 1024, picPanel);
    lblMemo = new QLabel(Q("含まれる文字列(&C)："), picPanel);
    lblMemo->setBuddy(txtMemo);
    cboLocation = new QComboBox(picPanel);
    cboLocation->setObjectName(QStringLiteral("cboLocation"));
    lblLocation = new QLabel(Q("探す場所(&L)："), picPanel);
    lblLocation->setBuddy(cboLocation);
    chkSubDirFlg = new QCheckBox(Q("サブフォルダも探す(&S)"), picPanel);
    chkSubDirFlg->setObjectName(QStringLiteral("chkSubDirFlg"));

    m_infoGroup = new QButtonGroup(this);
    const char* const infos[2] = {"すべてのファイル(&A)", "一定期間内の次のファイルすべて(&P)"};
    for (int i = 0; i < 2; ++i) {
        optDateInfo[static_cast<size_t>(i)] = new QRadioButton(Q(infos[i]), picPanel);
        optDateInfo[static_cast<size_t>(i)]->setObjectName(QStringLiteral("optDateInfo%1").arg(i));
        // The ID given here is the index that optDateInfo_Click receives and that cmdSearch_Click
        // tests: 0 for all files, 1 for the date test.
        m_infoGroup->addButton(optDateInfo[static_cast<size_t>(i)], i);
    }
    cboDateInfo = new QComboBox(picPanel);
    cboDateInfo->setObjectName(QStringLiteral("cboDateInfo"));
    for (int i = 0; i < 6; ++i) cboDateInfo->addItem(Q(kDateInfoItems[i]), i + 1);

    picDatePanel = new QWidget(picPanel);
    picDatePanel->setObjectName(QStringLiteral("picDatePanel"));
    m_typeGroup = new QButtonGroup(this);
    const char* const types[4] = {"日付指定(&B)", "過去(&O)", "過去(&D)", "過去(&T)"};
    for (int i = 0; i < 4; ++i) {
        optDateType[static_cast<size_t>(i)] = new QRadioButton(Q(types[i]), picDatePanel);
        optDateType[static_cast<size_t>(i)]->setObjectName(QStringLiteral("optDateType%1").arg(i));
        // The IDs 0 to 3 are the period types: day range, months, days, hours. They go unchanged
        // into DateType and Settings.Search.F_DateType, so reordering the buttons would change the
        // meaning of saved settings.
        m_typeGroup->addButton(optDateType[static_cast<size_t>(i)], i);
    }
    txtStartDay = line("txtStartDay", 10, picDatePanel);
    txtEndDay = line("txtEndDay", 10, picDatePanel);
    for (QLineEdit* t : {txtStartDay, txtEndDay}) t->setFixedWidth(96);
    cmdStartDay = new QPushButton(QStringLiteral("..."), picDatePanel);
    cmdStartDay->setObjectName(QStringLiteral("cmdStartDay"));
    cmdEndDay = new QPushButton(QStringLiteral("..."), picDatePanel);
    cmdEndDay->setObjectName(QStringLiteral("cmdEndDay"));
    for (QPushButton* b : {cmdStartDay, cmdEndDay}) {
        b->setFixedSize(26, txtStartDay->sizeHint().height());
        // Push buttons in a dialog are auto-default unless told otherwise. With that off, Enter
        // starts cmdSearch, the default button, and does not open a calendar.
        b->setAutoDefault(false);
    }
    lblFrom = new QLabel(Q("から"), picDatePanel);
    txtMonth = line("txtMonth", 3, picDatePanel);
    txtDay = line("txtDay", 3, picDatePanel);
    txtHour = line("txtHour", 3, picDatePanel);
    for (QLineEdit* t : {txtMonth, txtDay, txtHour}) {
        t->setText(QStringLiteral("1"));
        t->setFixedWidth(44);
        // Lets eventFilter see the Up and Down keys of the three count boxes before the line edit
        // does.
        t->installEventFilter(this);
    }
    lblMonth = new QLabel(Q("か月間"), picDatePanel);
    lblDay = new QLabel(Q("日間"), picDatePanel);
    lblHour = new QLabel(Q("時間"), picDatePanel);

    cmdSearch = kvform::DialogButton(Q("検索"), QStringLiteral("cmdSearch"), this);
    cmdSearch->setDefault(true);
    cmdCancel = kvform::DialogButton(Q("キャンセル"), QStringLiteral("cmdCancel"), this);

    // This signal also fires when the program changes the index, which is why InitFileSearch
    // blocks it while loading.
    connect(cboLocation, &QComboBox::currentIndexChanged, this, [this] { cboLocation_Click(); });
    // idClicked reports clicks but not setChecked, so code that checks a button of either group
    // must call the handler itself where it wants the effect.
    connect(m_infoGroup, &QButtonGroup::idClicked, this, [this](int id) { optDateInfo_Click(id); });
    connect(m_typeGroup, &QButtonGroup::idClicked, this, [this](int) { optDateType_Click(); });
    connect(cmdStartDay, &QPushButton::clicked, this, [this] { cmdDay_Click(txtStartDay); });
    connect(cmdEndDay, &QPushButton::clicked, this, [this] { cmdDay_Click(txtEndDay); });
    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // The date panel: the day range on the first row, the three past periods below it.
    auto* dates = new QGridLayout(picDatePanel);
    dates->setContentsMargins(20, 0, 0, 0);
    dates->setHorizontalSpacing(6);
    dates->setVerticalSpacing(4);
    auto* range = new QHBoxLayout;
    range->setSpacing(4);
    range->addWidget(txtStartDay);
    range->addWidget(cmdStartDay);
    range->addWidget(lblFrom);
    range->addSpacing(8);
    range->addWidget(txtEndDay);
    range->addWidget(cmdEndDay);
    range->addStretch(1);
    dates->addWidget(optDateType[0], 0, 0);
    dates->addLayout(range, 0, 1);
    const std::array<std::pair<QLineEdit*, QLabel*>, 3> counts = {
        std::pair{txtMonth, lblMonth}, std::pair{txtDay, lblDay}, std::pair{txtHour, lblHour}};
    // Count i belongs to period type i + 1, because type 0 is the day range on row 0: months stand
    // on row 1, days on row 2, hours on row 3.
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(counts[static_cast<size_t>(i)].first);
        row->addWidget(counts[static_cast<size_t>(i)].second);
        row->addStretch(1);
        dates->addWidget(optDateType[static_cast<size_t>(i + 1)], i + 1, 0);
        dates->addLayout(row, i + 1, 1);
    }

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(8);
    top->setVerticalSpacing(6);
    top->addWidget(lblName, 0, 0);
    top->addWidget(txtName, 0, 1);
    top->addWidget(lblMemo, 1, 0);
    top->addWidget(txtMemo, 1, 1);
    top->addWidget(lblLocation, 2, 0);
    auto* where = new QHBoxLayout;
    where->addWidget(cboLocation, 1);
    top->addLayout(where, 2, 1);
    top->addWidget(chkSubDirFlg, 3, 1);

    auto* info = new QHBoxLayout;
    info->setSpacing(8);
    info->addWidget(optDateInfo[1]);
    info->addWidget(cboDateInfo);
    info->addStretch(1);

    auto* content = new QVBoxLayout;
    content->setSpacing(6);
    content->addLayout(top);
    content->addSpacing(8);
    content->addWidget(optDateInfo[0], 0, Qt::AlignLeft);
    content->addLayout(info);
    content->addWidget(picDatePanel, 0, Qt::AlignLeft);

    auto* panel = new QHBoxLayout(picPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(content);
    LayOutSearchDialog(picPanel, cmdSearch, cmdCancel);
}

// Returns 0 when a run made a result folder, otherwise -1. The value comes from m_result, set by
// cmdSearch_Click, and not from what exec returns. Both flags are reset first so that an earlier
// showing of the same object can't affect this one.
int32_t fomSearchFile::Search()
{
    m_result = -1;
    m_closeAsked = false;
    Form_Load();
    exec();
    return m_result;
}

void fomSearchFile::Form_Load()
{
    m_running = false;
    InitFileSearch();
}

// Fills the controls from the saved criteria. The place list must be filled before the saved place
// is looked up in it, and handlers are called by hand where a control's state decides which others
// are enabled.
void fomSearchFile::InitFileSearch()
{
    const SearchSettingsRec& s = Settings.Search;
    std::vector<int32_t> shown;
    const int32_t nShown = m_panes.ViewList(shown);
    chkSubDirFlg->setChecked(true);
    FillSearchLocations(cboLocation, nShown, false);
    {
        const QSignalBlocker block(cboLocation);
        cboLocation->setCurrentIndex(FindSearchLocation(cboLocation, s.AID));
    }
    // Called directly because the signal was blocked, and because none would come anyway if the
    // saved place were already the current entry.
    cboLocation_Click();
    chkSubDirFlg->setChecked(s.SubFlg);
    txtName->setText(Q(s.F_Name));
    txtMemo->setText(Q(s.F_Memo));

    // Stored values out of range mean no date test and a day range.
    const int32_t info = s.F_DateInfo >= 0 && s.F_DateInfo <= 6 ? s.F_DateInfo : 0;
    {
        const QSignalBlocker block(cboDateInfo);
        // Saved kinds run from 1 to 6 with 0 for no date test, while the list counts from 0: a
        // saved 3 selects entry 2, the accessed files.
        cboDateInfo->setCurrentIndex(info == 0 ? 0 : info - 1);
    }
    optDateInfo[info == 0 ? 0 : 1]->setChecked(true);
    optDateInfo_Click(info == 0 ? 0 : 1);
    const int32_t type = s.F_DateType >= 0 && s.F_DateType <= 3 ? s.F_DateType : 0;
    // Checking the button here doesn't run optDateType_Click, so loading a period type leaves the
    // date test off when it was saved as off.
    optDateType[static_cast<size_t>(type)]->setChecked(true);

    const QString today = DayText(platform::Now().date());
    // cmdSearch_Click saves empty days unless a day range was searched, so after other searches
    // both boxes start at today.
    txtStartDay->setText(s.F_StartDay.empty() ? today : Q(s.F_StartDay));
    txtEndDay->setText(s.F_EndDay.empty() ? today : Q(s.F_EndDay));
    txtMonth->setText(Q(s.F_Month));
    txtDay->setText(Q(s.F_Day));
    txtHour->setText(Q(s.F_Hour));
}

// The box is only greyed for the shown files; its tick stays and is still passed on and saved by
// cmdSearch_Click.
void fomSearchFile::cboLocation_Click() { chkSubDirFlg->setEnabled(SearchLocationOf(cboLocation) != kLocShown); }

// Enables the date controls when index is 1. The period buttons are left out on purpose of use:
// they stay clickable, and clicking one turns the date test on through optDateType_Click.
void fomSearchFile::optDateInfo_Click(int index)
{
    const bool on = index == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{cboDateInfo, txtStartDay, cmdStartDay, txtEndDay, cmdEndDay, txtMonth,
                                                      txtDay, txtHour})
        w->setEnabled(on);
}

void fomSearchFile::optDateType_Click()
{
    // Choosing a period switches the date test on.
    optDateInfo[1]->setChecked(true);
    // setChecked raises no idClicked, so the boxes have to be enabled here.
    optDateInfo_Click(1);
}

// Reads a typed day, or gives nullopt when the text has no accepted form or names no real day. The
// text is trimmed, brought to ASCII forms, matched against the numeric and then the kanji pattern,
// and its year is taken from four digits, an era or the current year. "H13/5/31" gives 1989 + 13 -
// 1 = 2001, so 31 May 2001.
std::optional<QDate> fomSearchFile::ParseDay(std::string_view text)
{
    // The eras by the day each began (the day before the next one began is its last).
    struct Era {
        char16_t letter;
        const char* name;
        QDate first;
    };
    // The order matters: the entry after an era supplies the day on which that era stops being
    // accepted.
    static const Era kEras[] = {
        {u'M', "明治", QDate(1868, 1, 1)},  {u'T', "大正", QDate(1912, 7, 30)}, {u'S', "昭和", QDate(1926, 12, 25)},
        {u'H', "平成", QDate(1989, 1, 8)}, {u'R', "令和", QDate(2019, 5, 1)},
    };
    // A year part (four digits, or an era and its year) then month and day, with one of the
    // separators "/", "-", "." throughout or with 年, 月 and 日; or month and day alone.
    static const QString kYear = QStringLiteral("(?:([MTSHRmtshr]|明治|大正|昭和|平成|令和)([0-9]{1,2}|元)|([0-9]{4}))");
    // kYear brings groups 1 (era), 2 (year of the era) and 3 (four-digit year). Here group 4 is
    // the separator after the year, 5 the month, 6 the second separator and 7 the day. Adding a
    // group to kYear shifts all the later ones.
    static const QRegularExpression kNumeric(QStringLiteral("^(?:%1([/.-]))?([0-9]{1,2})([/.-])([0-9]{1,2})$").arg(kYear));
    // Without separator groups, the month is group 4 and the day group 5.
    static const QRegularExpression kKanji(QStringLiteral("^(?:%1年)?([0-9]{1,2})月([0-9]{1,2})日$").arg(kYear));

    // A Japanese input method types full-width forms ("２００１／５／３１", "Ｈ１３"): they are
    // read as the ASCII characters they stand for.
    QString typed = Q(text).trimmed();
    for (QChar& c : typed) {
        // The full-width block lies 0xFEE0 above ASCII: "２" is 0xFF12 and becomes 0x32, "2".
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) c = QChar(static_cast<char16_t>(c.unicode() - 0xFEE0));
    }
    QRegularExpressionMatch m = kNumeric.match(typed);
    const bool numeric = m.hasMatch();
    if (numeric) {
        // One separator throughout: "2001/5-31" is no date.
        if (m.capturedLength(4) > 0 && m.captured(4) != m.captured(6)) return std::nullopt;
    } else {
        m = kKanji.match(typed);
        if (!m.hasMatch()) return std::nullopt;
    }
    const int month = m.captured(numeric ? 5 : 4).toInt();
    const int day = m.captured(numeric ? 7 : 5).toInt();

    if (m.capturedLength(3) > 0) {
        const int year = m.captured(3).toInt();
        // The oldest day the program's dates hold is in the year 100.
        if (year < 100) return std::nullopt;
        const QDate d(year, month, day);
        if (!d.isValid()) return std::nullopt;
        return d;
    }
    // Month and day alone mean the current year, so "2/29" is accepted only when this is a leap
    // year.
    if (m.capturedLength(1) == 0) {
        const QDate d(platform::Now().date().year(), month, day);
        if (!d.isValid()) return std::nullopt;
        return d;
    }
    const QString eraText = m.captured(1);
    size_t era = 0;
    while (era < std::size(kEras) && eraText.toUpper() != QChar(kEras[era].letter) && eraText != Q(kEras[era].name)) ++era;
    // The patterns admit just the letters and names listed in kEras, so the loop stops at an
    // entry; this check keeps the index in range if the two ever differ.
    if (era == std::size(kEras)) return std::nullopt;
    const int eraYear = m.captured(2) == QStringLiteral("元") ? 1 : m.captured(2).toInt();
    // Two digits can spell zero, as in "H0/5/1"; an era starts with year 1, also written 元.
    if (eraYear < 1) return std::nullopt;
    const QDate d(kEras[era].first.year() + eraYear - 1, month, day);
    // A year shared by two eras is split at the exact day: "S64/1/7" is 7 January 1989, but
    // "S64/1/8" is refused by the next check and "H1/1/7" by this one.
    if (!d.isValid() || d < kEras[era].first) return std::nullopt;
    if (era + 1 < std::size(kEras) && d >= kEras[era + 1].first) return std::nullopt;
    return d;
}

// Opens the calendar at the day in the box, or at the present when the text can't be read. d
// carries the day in and the choice out; a nonzero result leaves the box as it was.
void fomSearchFile::cmdDay_Click(QLineEdit* box)
{
    double d = 0;
    if (const auto day = ParseDay(S(box->text()))) d = kvdate::OleDateOf(*day, 0);
    else d = FL_Now();
    fomCalendarSelect calendar(this);
    if (calendar.View(d) != 0) return;
    QDate day;
    int32_t seconds = 0;
    // The box holds a day only, so the time part is dropped.
    kvdate::OleDateParts(d, day, seconds);
    box->setText(DayText(day));
}

// Steps a count by one and returns true when the key is used up. Text that isn't a number swallows
// the key and stays unchanged.
bool fomSearchFile::CountKeyDown(QLineEdit* box, int key)
{
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    const auto v = kvform::NumericValue(S(box->text()));
    if (!v) return true;
    const double next = *v + (key == Qt::Key_Up ? 1 : -1);
    // The range fits the three characters of the boxes: Up at 999 and Down at 1 change nothing.
    // The format writes whole numbers without decimals, so 2 becomes "2".
    if (next >= 1 && next <= 999) box->setText(QString::number(next, 'g', 15));
    return true;
}

bool fomSearchFile::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (watched == txtMonth || watched == txtDay || watched == txtHour)) {
        // The cast relies on the test above, which lets through only the three line edits.
        // Returning true keeps the key from the box; other keys go on as usual.
        if (CountKeyDown(static_cast<QLineEdit*>(watched), static_cast<QKeyEvent*>(e)->key())) return true;
    }
    return QDialog::eventFilter(watched, e);
}

int32_t fomSearchFile::DateTypeIndex() const
{
    const int id = m_typeGroup->checkedId();
    // checkedId is -1 when no button is checked; that counts as the day range.
    return id < 0 ? 0 : id;
}

// The message comes first, then the focus and selection, so the user can type over the rejected
// text at once.
void fomSearchFile::Refuse(const char* message, QLineEdit* box)
{
    platform::MsgBox(message, platform::vbOKOnly, "Kavrel");
    box->setFocus();
    box->selectAll();
}

// Checks the whole input before changing anything that lasts: a refused date or count returns
// before Settings.Search or m_cond is touched, and the dialog stays open.
void fomSearchFile::cmdSearch_Click()
{
    if (m_running) return;
    FileSearchCond cond;
    cond.Name = UCaseAscii(S(txtName->text()));
    if (AnyName(cond.Name)) cond.Name.clear();
    cond.Memo = TrimSpaces(S(txtMemo->text()));
    cond.Location = SearchLocationOf(cboLocation);
    cond.SubFlg = chkSubDirFlg->isChecked() ? -1 : 0;
    if (m_infoGroup->checkedId() == 1) {
        // Turns the list position into the kind 1 to 6. DateInfo other than 0 is what later marks
        // the date test as on.
        cond.DateInfo = cboDateInfo->currentIndex() + 1;
        cond.DateType = DateTypeIndex();
        // A count must read as a number whose whole value fits 32 bits.
        const auto count = [](QLineEdit* box) -> std::optional<int32_t> {
            const auto v = kvform::NumericValue(S(box->text()));
            return v ? kvform::WholeNumber(*v) : std::nullopt;
        };
        switch (cond.DateType) {
        case kPeriodDays: {
            const auto start = ParseDay(S(txtStartDay->text()));
            const auto end = ParseDay(S(txtEndDay->text()));
            if (!start || !end) {
                // When both days are unreadable the start box is pointed out first; the end box
                // gets its turn on the next try.
                Refuse(kBadDay, start ? txtEndDay : txtStartDay);
                return;
            }
            cond.StartDay = kvdate::OleDateOf(*start, 0);
            cond.EndDay = kvdate::OleDateOf(*end, 0);
            break;
        }
        case kPeriodMonths:
            if (const auto n = count(txtMonth)) cond.Month = *n;
            else return Refuse(kBadMonths, txtMonth);
            break;
        case kPeriodPastDays:
            if (const auto n = count(txtDay)) cond.Day = *n;
            else return Refuse(kBadDays, txtDay);
            break;
        default:
            if (const auto n = count(txtHour)) cond.Hour = *n;
            else return Refuse(kBadHours, txtHour);
            break;
        }
    }
    // The IDs are fetched at the click, not taken from the list read while the dialog was loading.
    if (cond.Location == kLocShown) cond.nFFID = m_panes.ViewList(cond.FFIDs);
    cond.Frm = this;

    // The criteria are kept whatever the search then finds.
    SearchSettingsRec& s = Settings.Search;
    s.AID = cond.Location;
    s.SubFlg = cond.SubFlg != 0;
    s.F_Name = cond.Name;
    s.F_Memo = cond.Memo;
    s.F_DateInfo = cond.DateInfo;
    // The period fields are first set to their neutral values, then only the chosen period is
    // written over them. After a search over 3 months, F_Month is "3", F_Day and F_Hour are "1"
    // and both days are empty.
    s.F_DateType = 0;
    s.F_StartDay.clear();
    s.F_EndDay.clear();
    s.F_Month = s.F_Day = s.F_Hour = "1";
    if (cond.DateInfo != 0) {
        s.F_DateType = cond.DateType;
        switch (cond.DateType) {
        case kPeriodDays:
            // The typed text is saved and not the parsed day, so an era date such as "H13/5/31"
            // comes back as the user wrote it.
            s.F_StartDay = S(txtStartDay->text());
            s.F_EndDay = S(txtEndDay->text());
            break;
        case kPeriodMonths:
            s.F_Month = S(txtMonth->text());
            break;
        case kPeriodPastDays:
            s.F_Day = S(txtDay->text());
            break;
        default:
            s.F_Hour = S(txtHour->text());
            break;
        }
    }

    m_running = true;
    // The move has to follow the saving above, which still reads cond. RunFileSearch and the title
    // work from m_cond.
    m_cond = std::move(cond);
    int32_t hits = 0;
    {
        // The inner block ends look's lifetime before m_running is cleared and before done() can
        // close the dialog.
        SearchRunLook look(this, picPanel, cmdCancel);
        hits = RunFileSearch();
    }
    m_running = false;
    if (hits > 0) m_result = 0;
    // A close asked for during the run closes the dialog now, whatever was found.
    if (hits > 0 || m_closeAsked) done(hits > 0 ? QDialog::Accepted : QDialog::Rejected);
}

// Returns the number of hits, with 0 for a negative result too, so the caller need only test for
// more than 0. The result folder exists before the count is reported.
int32_t fomSearchFile::RunFileSearch()
{
    std::vector<int32_t> FIDs;
    const int32_t n = SearchFiles(m_cond, FIDs);
    if (n <= 0) {
        ShowSearchNothing();
        return 0;
    }
    MakeSearchResult(m_panes, FileSearchTitle(m_cond), FIDs, n);
    ShowSearchFound(n);
    return n;
}

// Builds the folder title from the conditions in use and skips the empty ones. Name "*.JPG", text
// "海", kind 1 and 3 months give: ﾌｧｲﾙ該当 "*.JPG"「海」更新(過去3ヶ月間).
std::string fomSearchFile::FileSearchTitle(const FileSearchCond& cond)
{
    std::string t = kTitleHead;
    if (!cond.Name.empty()) t += "\"" + cond.Name + "\"";
    if (!cond.Memo.empty()) t += "「" + cond.Memo + "」";
    // The range check guards the index into kKindWords and leaves the date part out when there is
    // no date test.
    if (cond.DateInfo >= 1 && cond.DateInfo <= 6) {
        t += kKindWords[cond.DateInfo - 1];
        switch (cond.DateType) {
        case kPeriodDays: {
            QDate a, b;
            int32_t secs = 0;
            kvdate::OleDateParts(cond.StartDay, a, secs);
            kvdate::OleDateParts(cond.EndDay, b, secs);
            // Years are cut to two digits here: 31 May 2001 appears as 01/05/31.
            const QString mask = QStringLiteral("yy/MM/dd");
            t += "(" + S(a.toString(mask)) + "～" + S(b.toString(mask)) + ")";
            break;
        }
        case kPeriodMonths:
            t += "(過去" + std::to_string(cond.Month) + "ヶ月間)";
            break;
        case kPeriodPastDays:
            t += "(過去" + std::to_string(cond.Day) + "日間)";
            break;
        default:
            t += "(過去" + std::to_string(cond.Hour) + "時間)";
            break;
        }
    }
    return t;
}

int32_t ShowFileSearchDialog(QWidget* owner, ISearchPanes& panes)
{
    // The dialog can live on the stack because Search() returns only after the modal loop has
    // ended.
    fomSearchFile dialog(owner, panes);
    return dialog.Search();
}
