// The filter record the retouch tool hands to the image library: which mode each command and
// its setup dialog send, and which of the dialog's values go into which field. The commands
// fill it for the edit and the dialogs for their previews through the same functions, so the
// preview always shows what OK will do. Fields a mode does not use stay 0.
#pragma once

#include "KavrelApi.h"
#include "Retouch.h"

#include <cstdint>
#include <functional>

enum RetouchMode : int32_t {
    rmContrast = 0,
    rmBrightness = 1,
    rmMonotone = 2,
    rmLevels = 3,
    rmHueSatLight = 5,
    rmReduce = 6,
    rmPosterize = 7,
    rmReduceDiffuse = 8,
    rmBlur = 10,
    rmSharpen = 11,
    rmEmboss = 12,
    rmNoise = 13,
    rmBlurComponents = 14,
    rmEqualizeBrightness = 16,
    rmEqualizeChannels = 17,
    rmFrame = 18,
};

// Contrast: strength con (−128 … 127) about the anchor level cen (0 … 255).
RetouchParam ContrastParam(int32_t con, int32_t cen);
// Brightness: valu (−255 … 255) added to every channel.
RetouchParam BrightnessParam(int32_t valu);
// Monotone: black becomes bc, white becomes wC (colour values, red in the low byte).
RetouchParam MonotoneParam(int32_t bc, int32_t wC);
// Levels: low and high level of each channel, packed red + green × 256 + blue × 65536.
RetouchParam LevelParam(int32_t bc, int32_t wC);
// Hue shift (−180 … 180), saturation and lightness in percent (−100 … 100).
RetouchParam HueSatParam(int32_t hue, int32_t sat, int32_t light);
// Posterise or colour reduction: QFlg is the mode itself (6, 7 or 8), nPal the levels or colours.
RetouchParam PosterParam(int32_t QFlg, int32_t nPal);
// Blur of radius sha; Flg 0 the plain blur, else the components to take from the blurred colour
// (1 hue, 2 saturation, 4 lightness).
RetouchParam ShadeParam(int32_t sha, int32_t Flg);
// Sharpen by strength sha against the disc mean of radius RECT.
RetouchParam SharpParam(int32_t sha, int32_t RECT);
// Emboss (Flg 0) or engrave (Flg 1) of strength enb.
RetouchParam EnbosParam(int32_t enb, int32_t Flg);
// Noise removal: median over the disc of radius noi.
RetouchParam NoiseParam(int32_t noi);
// Histogram equalisation: Flg 0 the brightness only, else every channel.
RetouchParam HistParam(int32_t Flg);
// Frame inside the picture: style fm (0 … 3), width fw, colour fc.
RetouchParam FrameParam(int32_t fm, int32_t fw, int32_t fc);

// The library's filter through the binding: PictureRetouchDib(dst, src, param).
DibHandle RetouchDib(DibHandle dst, DibHandle src, const RetouchParam& param);

namespace retouch_test {
// For tests: every record RetouchDib hands to the library is passed to `watch` first
// (nullptr stops watching). Defined only in the test build of RetouchMode.cpp
// (KAVREL_TEST_HOOKS, cmake/KavrelTestHooks.cmake); kavrel's retouch links the plain one.
void WatchFilterCalls(std::function<void(const RetouchParam&)> watch);
} // namespace retouch_test
