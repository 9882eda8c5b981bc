// What the retouch tool's setup dialogs share: their frame and the OK and キャンセル buttons,
// scroll bars with their titles and end labels, value labels, colour texts ("#" and six
// hexadecimal digits, red first), text boxes whose length limit binds only the user's typing,
// and the old forms' habit of raising an option's or a box's click when code changes its value.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

class QAbstractButton;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QWidget;

namespace rtform {

QString U(std::string_view utf8);

// The dialog's frame: a fixed client size, a title bar with only the close box, the forms' face.
void SetUpDialog(QDialog* dialog, const QString& objectName, std::string_view caption, int width, int height);
// "OK" (the default button, Enter) and "キャンセル" (Esc) at the bottom right of the dialog;
// OK runs `ok`, キャンセル rejects the dialog. The two buttons through the out arguments.
void AddExitButtons(QDialog* dialog, QPushButton*& cmdExit, QPushButton*& cmdCancel, std::function<void()> ok);

// A caption at (x, y) of the given width, one text line high.
QLabel* Caption(QWidget* parent, std::string_view text, int x, int y, int w, QWidget* buddy = nullptr);

// A horizontal bar with its title above, its end labels below and its value label to its right.
struct BarRow {
    QLabel* title = nullptr;
    QScrollBar* bar = nullptr;
    QLabel* left = nullptr;
    QLabel* right = nullptr;
    QLabel* value = nullptr;
};
// The row at (x, y), `w` pixels wide for the bar; the bar's range, design value and steps.
// The row is 52 pixels high. An end text "" makes no end label.
BarRow MakeBarRow(QWidget* parent, int x, int y, int w, std::string_view title, std::string_view left,
                  std::string_view right, int min, int max, int value, int small, int large);
// Raises `change` on every change of the bar's value: by code, by a click or key, and while the
// thumb is dragged (the old Change and Scroll events).
void OnBarChange(QScrollBar* bar, std::function<void()> change);

// A value label's text: "+" before a value above 0; 0 and negative values as they are.
QString SignedText(int32_t v);

// "#" and the red, green and blue bytes of the colour value (red in the low byte) as six
// upper-case hexadecimal digits.
QString ColorText(int32_t c);
// The colour of a text of exactly 7 characters, "#" and six hexadecimal digits RRGGBB, as a
// colour value (red in the low byte); nullopt for any other text.
std::optional<int32_t> ParseColorText(const QString& text);

// Limits what the user may type into the box to n characters; text set by code is not cut.
void LimitText(QLineEdit* box, int n);
// The box's background: the button face (a box that is off) or the window background.
void SetBoxFace(QLineEdit* box, bool face);

// Selects an option button as code does in the old forms: when it was not selected, it becomes
// selected and `click` runs.
void SelectOption(QRadioButton* option, const std::function<void()>& click);
// Ticks or clears a check box as code does: when its state changes, `click` runs.
void SetCheck(QCheckBox* box, bool ticked, const std::function<void()>& click);
// Leaves every option button of the list unselected, with no click (the design state).
void ClearOptions(std::initializer_list<QRadioButton*> options);
// Runs `click` when the user clicks the button (the programmatic changes go through the two
// functions above).
void OnClick(QAbstractButton* button, std::function<void()> click);

// The whole value of a text that reads as a number (kvform::NumericValue), halves to the even
// neighbour; nullopt for other text and for numbers beyond 32 bits.
std::optional<int32_t> TextWhole(const QString& text);

} // namespace rtform
