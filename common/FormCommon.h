// What the dialogs share: the fixed-pitch Japanese face of the forms, and twips.
#pragma once

#include <QFont>

#include <cstdint>

namespace kvform {

// Twips per pixel at 96 dpi.
constexpr int32_t kTwipsPerPixel = 15;

// Pixels of a twips measure (whole pixels, truncated as the system's scale conversion does).
constexpr int32_t Px(int32_t twips) { return twips / kTwipsPerPixel; }

// The forms' face "ＭＳ ゴシック" at the given size; IPAGothic stands in for it here.
QFont GothicFont(double points = 9);

} // namespace kvform
