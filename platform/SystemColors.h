// The system colours the forms and drawing code name by index (button face, window text, ...),
// taken from the application's palette. Colour values are red + green × 256 + blue × 65536.
#pragma once

#include <cstdint>

namespace platform {

// The system colour indexes the forms and drawing code name.
constexpr int32_t kColorWindow = 5;
constexpr int32_t kColorWindowText = 8;
constexpr int32_t kColorHighlight = 13;
constexpr int32_t kColorHighlightText = 14;
constexpr int32_t kColorBtnFace = 15;
constexpr int32_t kColorGrayText = 17;
// The colour value that stands for a system colour, as ResolveColor and the drawing calls take it.
constexpr int32_t SysColorValue(int32_t index) { return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(index)); }

// The colour of a system colour index (COLOR_BTNFACE is 15); 0 (black) for an unknown index.
uint32_t GetSysColor(int32_t index);
// A colour value as the system's drawing calls take it: a negative value is a system colour
// whose low 24 bits are its index; any other value is itself, in its low 24 bits.
uint32_t ResolveColor(int32_t color);

} // namespace platform
