/*
 * Copies the platform's screen facts into the caller's record once they prove usable.
 */
#include "modDisplayInfo.h"

#include "SystemServices.h"

int32_t GetDisplayInfo(DisplayInfoRec& info)
{
    const platform::ScreenFacts f = platform::Screen();
    // A depth above 0x7FFF would not fit the int16_t field.
    if (f.width <= 0 || f.height <= 0 || f.colorBits <= 0 || f.colorBits > 0x7FFF) return -1;
    info.ColorBits = static_cast<int16_t>(f.colorBits);
    info.Width = f.width;
    info.Height = f.height;
    return 0;
}
