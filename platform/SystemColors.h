// The system colours the forms and drawing code name by index (button face, window text, ...),
// taken from the application's palette. Colour values are red + green × 256 + blue × 65536.
#pragma once

#include <cstdint>

namespace platform {

// The colour of a system colour index (COLOR_BTNFACE is 15); 0 (black) for an unknown index.
uint32_t GetSysColor(int32_t index);
// A colour value as the system's drawing calls take it: a negative value is a system colour
// whose low 24 bits are its index; any other value is itself, in its low 24 bits.
uint32_t ResolveColor(int32_t color);

} // namespace platform
