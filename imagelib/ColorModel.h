// Conversions between RGB channels and the HSV and HSL colour models, and the two painters
// of the HSV colour chooser (its colour field and its tone strip).
#pragma once
#include "KavrelApi.h"

#include <cstdint>

// Channels are 0..255, colours 0x00BBGGRR, hue in degrees, the other components 0..1.
// Every channel is the component × 255 truncated toward zero.

// Saturation and value pass through unclamped; any finite hue is taken modulo 360 (a hue that
// is not finite counts as 0). Returns red + green × 256 + blue × 65536.
KAVREL_API int32_t HSVtoRGB(double hue, double saturation, double value, int32_t* red, int32_t* green, int32_t* blue);
// A grey gives hue 0 and saturation 0.
KAVREL_API void RGBtoHSV(int32_t red, int32_t green, int32_t blue, double* hue, double* saturation, double* value);
// Lightness at 1 or above gives white; saturation is clamped to 0..1.
KAVREL_API void HSLtoRGB(double hue, double saturation, double lightness, int32_t* red, int32_t* green, int32_t* blue);
// A grey leaves *hue as it was: callers that read it preset it.
KAVREL_API void RGBtoHSL(int32_t red, int32_t green, int32_t blue, double* hue, double* saturation, double* lightness);

// The chooser's colour field: width × height pixels at the bitmap's top-left corner, hue
// growing from 0 at the left, saturation 1 on the top row and 0 on the bottom row, at the given
// value. Pixels beyond the bitmap are left out. Draws nothing when a size is below 2 rows or
// 1 column (the row fraction needs two rows). Always 0.
KAVREL_API int32_t PaintHsvPalet(KavrelBitmap* target, int32_t width, int32_t height, double value);
// The chooser's tone strip: every pixel of row i gets the given hue and saturation at value
// 1 on the top row down to 0 on the bottom row. Same clipping and limits as above. Always 0.
KAVREL_API int32_t PaintTonePalet(KavrelBitmap* target, int32_t width, int32_t height, double hue, double saturation);

namespace kavrel {
// trunc(x × 255) as an integer: NaN gives 0, values beyond the 32-bit range stop at its ends.
int32_t ChannelOf(double x);
// The floating remainder of degrees by 360, plus 360 when negative; exactly that, without the
// remainder's cost for the usual -360 <= degrees < 720.
double WrapDegrees(double degrees);
} // namespace kavrel
