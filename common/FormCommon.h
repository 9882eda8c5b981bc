// What the dialogs share: the fixed-pitch Japanese face of the forms, twips, and the frame and
// buttons of the small question and entry dialogs.
#pragma once

#include <QFont>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kvform {

// Twips per pixel at 96 dpi.
constexpr int32_t kTwipsPerPixel = 15;

// Pixels of a twips measure (whole pixels, truncated as the system's scale conversion does).
constexpr int32_t Px(int32_t twips) { return twips / kTwipsPerPixel; }

// The forms' face "ＭＳ ゴシック" at the given size; IPAGothic stands in for it here.
QFont GothicFont(double points = 9);

// The small dialogs' frame: a fixed size, a title bar with only the close box, the forms' face.
void SetUpSmallDialog(QDialog* dialog, const QString& objectName);
// A button of the small dialogs (88 x 26 pixels). Only the dialog's default button answers
// Enter, so it never follows the focus.
QPushButton* DialogButton(const QString& text, const QString& objectName, QWidget* parent);
// The dialog's message: the caller's text shown as it is (never as rich text), wrapped.
QLabel* MessageLabel(const QString& objectName, QWidget* parent);
// The row of the dialog's buttons, at its right.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

// The value of a text that reads as a number: blanks around it, a sign, digits with at most one
// decimal point, an exponent. nullopt for anything else, an empty text included.
std::optional<double> NumericValue(std::string_view text);

// A number to the nearest whole number, halves to the even one; nullopt when it does not fit
// 32 bits.
std::optional<int32_t> WholeNumber(double value);

} // namespace kvform
