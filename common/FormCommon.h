// What the dialogs share: the fixed-pitch Japanese face of the forms, and twips.
#pragma once

#include <QFont>

#include <cstdint>
#include <optional>
#include <string_view>

namespace kvform {

// Twips per pixel at 96 dpi.
constexpr int32_t kTwipsPerPixel = 15;

// Pixels of a twips measure (whole pixels, truncated as the system's scale conversion does).
constexpr int32_t Px(int32_t twips) { return twips / kTwipsPerPixel; }

// The forms' face "ＭＳ ゴシック" at the given size; IPAGothic stands in for it here.
QFont GothicFont(double points = 9);

// The value of a text that reads as a number: blanks around it, a sign, digits with at most one
// decimal point, an exponent. nullopt for anything else, an empty text included.
std::optional<double> NumericValue(std::string_view text);

// A number to the nearest whole number, halves to the even one; nullopt when it does not fit
// 32 bits.
std::optional<int32_t> WholeNumber(double value);

} // namespace kvform
