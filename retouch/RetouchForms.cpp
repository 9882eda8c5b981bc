/*
 * Supplies the building blocks of the setup dialogs as free functions that keep no state of their
 * own. Widgets are created as children of the dialog or parent passed in, so Qt deletes them with
 * it. Button handlers go on clicked, which setChecked does not emit; SelectOption and SetCheck
 * therefore run the handler themselves when code changes a state. Colours travel between integer
 * and text through ColorText and ParseColorText, which undo each other for values without bits
 * above the low 24.
 */
#include "RetouchForms.h"

#include "FormCommon.h"

#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QValidator>

namespace rtform {

namespace {

constexpr int kLineHeight = 18;

// Refuses input longer than the limit; QLineEdit asks it only for what the user types.
class LengthLimit : public QValidator {
public:
    LengthLimit(int n, QObject* parent) : QValidator(parent), n_(n) {}
    // Exactly n_ characters are still accepted: with n_ at 3, "123" passes, and a typed fourth
    // character is Invalid, which makes QLineEdit refuse the edit.
    State validate(QString& input, int&) const override { return input.size() > n_ ? Invalid : Acceptable; }

private:
    int n_;
};

// A horizontal bar whose arrow keys step as its arrows do: Right and Down add a small step,
// Left and Up take one away. (QScrollBar inverts its keys so that the wheel scrolls the
// natural way, which turns the keys of a horizontal bar round.)
class HBar : public QScrollBar {
public:
    explicit HBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        switch (e->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down: triggerAction(SliderSingleStepAdd); break;
        case Qt::Key_Left:
        case Qt::Key_Up: triggerAction(SliderSingleStepSub); break;
        // Keys such as Home and Page Up keep QScrollBar's own handling, which also settles whether
        // the event is accepted, so this path returns before accept.
        default: QScrollBar::keyPressEvent(e); return;
        }
        e->accept();
    }
};

} // namespace

// The length is passed along because a string_view need not end in a null byte.
QString U(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

void SetUpDialog(QDialog* dialog, const QString& objectName, std::string_view caption, int width, int height)
{
    kvform::SetUpSmallDialog(dialog, objectName);
    dialog->setWindowTitle(U(caption));
    dialog->setFixedSize(width, height);
}

void AddExitButtons(QDialog* dialog, QPushButton*& cmdExit, QPushButton*& cmdCancel, std::function<void()> ok)
{
    cmdExit = kvform::DialogButton(QStringLiteral("OK"), QStringLiteral("cmdExit"), dialog);
    cmdCancel = kvform::DialogButton(U("キャンセル"), QStringLiteral("cmdCancel"), dialog);
    cmdExit->setDefault(true);
    // Placement reads the dialog's size, so SetUpDialog has to come first. At the 520 by 306 of
    // FilterSetupForm, the right button ends at x 512 and both buttons end 8 pixels above the
    // bottom.
    const int y = dialog->height() - 8 - cmdExit->height();
    cmdCancel->move(dialog->width() - 8 - cmdCancel->width(), y);
    cmdExit->move(cmdCancel->x() - 8 - cmdExit->width(), y);
    QObject::connect(cmdExit, &QPushButton::clicked, dialog, std::move(ok));
    // Esc and the close box reject the dialog as this button does.
    QObject::connect(cmdCancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QLabel* Caption(QWidget* parent, std::string_view text, int x, int y, int w, QWidget* buddy)
{
    auto* l = new QLabel(U(text), parent);
    l->setGeometry(x, y, w, kLineHeight);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (buddy) l->setBuddy(buddy);
    return l;
}

BarRow MakeBarRow(QWidget* parent, int x, int y, int w, std::string_view title, std::string_view left,
                  std::string_view right, int min, int max, int value, int small, int large)
{
    BarRow r;
    r.bar = new HBar(parent);
    r.bar->setGeometry(x, y + kLineHeight, w, 17);
    r.bar->setRange(min, max);
    // The range must be in place by now, as QScrollBar clamps a value to it: under the default 0
    // to 99, a value of 150 would become 99.
    r.bar->setValue(value);
    r.bar->setSingleStep(small);
    r.bar->setPageStep(large);
    r.title = Caption(parent, title, x, y, w, r.bar);
    if (!left.empty()) r.left = Caption(parent, left, x, y + kLineHeight + 17, w / 2);
    if (!right.empty()) {
        // Taking w - w / 2 gives the odd pixel to this half: a w of 241 splits into 120 and 121.
        r.right = Caption(parent, right, x + w / 2, y + kLineHeight + 17, w - w / 2);
        r.right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    r.value = new QLabel(parent);
    r.value->setGeometry(x + w + 6, y + kLineHeight, 72, 17);
    r.value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return r;
}

void OnBarChange(QScrollBar* bar, std::function<void()> change)
{
    // With tracking on, the value follows the thumb while it is dragged.
    bar->setTracking(true);
    // Qt emits valueChanged only when the value differs, so setting the present value again does
    // not run change.
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [change = std::move(change)](int) { change(); });
}

QString SignedText(int32_t v) { return v > 0 ? QStringLiteral("+") + QString::number(v) : QString::number(v); }

QString ColorText(int32_t c)
{
    const auto u = static_cast<uint32_t>(c);
    // Each byte is padded to two digits and bits above the low 24 are dropped: 0x123456 yields 56,
    // 34 and 12, hence #563412.
    return QStringLiteral("#%1%2%3")
        .arg(u & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((u >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((u >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<int32_t> ParseColorText(const QString& text)
{
    if (text.size() != 7 || text[0] != QLatin1Char('#')) return std::nullopt;
    uint32_t rgb = 0;
    for (int i = 1; i < 7; ++i) {
        const QChar ch = text[i];
        int d;
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) d = ch.unicode() - '0';
        else if (ch >= QLatin1Char('A') && ch <= QLatin1Char('F')) d = ch.unicode() - 'A' + 10;
        else if (ch >= QLatin1Char('a') && ch <= QLatin1Char('f')) d = ch.unicode() - 'a' + 10;
        else return std::nullopt;
        rgb = rgb * 16 + static_cast<uint32_t>(d);
    }
    // RRGGBB as written; the value keeps red in its low byte.
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Swaps the order back: #563412 is read as 0x563412, so r is 0x56 and b is 0x12, and the
    // result is 0x123456.
    return static_cast<int32_t>(r | (g << 8) | (b << 16));
}

void LimitText(QLineEdit* box, int n) { box->setValidator(new LengthLimit(n, box)); }

void SetBoxFace(QLineEdit* box, bool face)
{
    QPalette p = box->palette();
    // The parent's palette is read because the box's own may already hold the face colour from an
    // earlier call.
    const QPalette app = box->parentWidget() ? box->parentWidget()->palette() : QPalette();
    p.setColor(QPalette::Base, face ? app.color(QPalette::Button) : app.color(QPalette::Base));
    box->setPalette(p);
}

void SelectOption(QRadioButton* option, const std::function<void()>& click)
{
    if (option->isChecked()) return;
    option->setChecked(true);
    click();
}

void SetCheck(QCheckBox* box, bool ticked, const std::function<void()>& click)
{
    if (box->isChecked() == ticked) return;
    box->setChecked(ticked);
    click();
}

void ClearOptions(std::initializer_list<QRadioButton*> options)
{
    // A selected button of an exclusive set cannot be cleared while the set is exclusive.
    for (QRadioButton* o : options) {
        // Without the blocker, clearing a selected button would emit toggled to whatever is
        // connected.
        const QSignalBlocker quiet(o);
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
}

void OnClick(QAbstractButton* button, std::function<void()> click)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [click = std::move(click)](bool) { click(); });
}

std::optional<int32_t> TextWhole(const QString& text)
{
    const auto v = kvform::NumericValue(text.toStdString());
    if (!v) return std::nullopt;
    return kvform::WholeNumber(*v);
}

} // namespace rtform
