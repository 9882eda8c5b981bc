/*
 * Builds filter records and hands them to the library's picture routine. A record holds a mode
 * followed by three values, and each builder writes 0 where its mode takes fewer, so RetouchDib
 * can pass any of them on in the same way.
 */
#include "RetouchMode.h"

#include "LibraryBinding.h"

#include <utility>

#ifdef KAVREL_TEST_HOOKS
namespace {
// The test build hands every filter record to a test first (retouch_test::WatchFilterCalls).
std::function<void(const RetouchParam&)> g_watch;
} // namespace
#endif

RetouchParam ContrastParam(int32_t con, int32_t cen) { return {rmContrast, con, cen, 0}; }
RetouchParam BrightnessParam(int32_t valu) { return {rmBrightness, valu, 0, 0}; }
RetouchParam MonotoneParam(int32_t bc, int32_t wC) { return {rmMonotone, bc, wC, 0}; }
RetouchParam LevelParam(int32_t bc, int32_t wC) { return {rmLevels, bc, wC, 0}; }
RetouchParam HueSatParam(int32_t hue, int32_t sat, int32_t light) { return {rmHueSatLight, hue, sat, light}; }
RetouchParam PosterParam(int32_t QFlg, int32_t nPal) { return {QFlg, nPal, 0, 0}; }

RetouchParam ShadeParam(int32_t sha, int32_t Flg)
{
    // ShadeParam(5, 0) gives rmBlur with 5 alone, while ShadeParam(5, 2) gives rmBlurComponents
    // with 5 and 2.
    if (Flg == 0) return {rmBlur, sha, 0, 0};
    return {rmBlurComponents, sha, Flg, 0};
}

RetouchParam SharpParam(int32_t sha, int32_t RECT) { return {rmSharpen, sha, RECT, 0}; }
RetouchParam EnbosParam(int32_t enb, int32_t Flg) { return {rmEmboss, enb, Flg, 0}; }
RetouchParam NoiseParam(int32_t noi) { return {rmNoise, noi, 0, 0}; }
RetouchParam HistParam(int32_t Flg) { return {Flg == 0 ? rmEqualizeBrightness : rmEqualizeChannels, 0, 0, 0}; }
RetouchParam FrameParam(int32_t fm, int32_t fw, int32_t fc) { return {rmFrame, fm, fw, fc}; }

DibHandle RetouchDib(DibHandle dst, DibHandle src, const RetouchParam& param)
{
#ifdef KAVREL_TEST_HOOKS
    if (g_watch) g_watch(param);
#endif
    // An exception from the binding or the call becomes a 0 handle here; one thrown by a test's
    // watch function, called before the try, still reaches the caller.
    try {
        return KAVREL(PictureRetouchDib)(dst, src, &param);
    } catch (...) {
        return 0;
    }
}

#ifdef KAVREL_TEST_HOOKS
void retouch_test::WatchFilterCalls(std::function<void(const RetouchParam&)> watch) { g_watch = std::move(watch); }
#endif
