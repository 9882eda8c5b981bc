/*
 * Checks the functions that turn a command's settings into the record of a mode and three
 * parameters. Each row of one table pairs a call with the record expected from it; the comparison
 * and the printing of records come from FilterDialogTestSupport.h.
 */
#include "RetouchMode.h"

#include "FilterDialogTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct ParamCase {
    const char* what;
    RetouchParam got, want;
};

TEST(RetouchMode, EachCommandFillsItsFieldsAndLeavesTheOthersZero)
{
    // Some settings choose the mode and others are only passed on. ShadeParam(10, 0) gives mode
    // 10, but ShadeParam(3, 6) gives 14 with the 6 kept; HistParam turns 0 and 1 into 16 and 17.
    const ParamCase cases[] = {
        {"contrast", ContrastParam(-20, 100), {0, -20, 100, 0}},
        {"brightness", BrightnessParam(-255), {1, -255, 0, 0}},
        {"monotone", MonotoneParam(0x002840, 0xA0F0FF), {2, 0x002840, 0xA0F0FF, 0}},
        {"levels", LevelParam(0x0A0A28, 0xFFFFFF), {3, 0x0A0A28, 0xFFFFFF, 0}},
        {"hue, saturation, lightness", HueSatParam(-180, 100, -100), {5, -180, 100, -100}},
        {"colour reduction", PosterParam(6, 256), {6, 256, 0, 0}},
        {"posterise", PosterParam(7, 2), {7, 2, 0, 0}},
        {"reduction with diffusion", PosterParam(8, 16), {8, 16, 0, 0}},
        {"blur", ShadeParam(10, 0), {10, 10, 0, 0}},
        {"blur of components", ShadeParam(3, 6), {14, 3, 6, 0}},
        {"sharpen", SharpParam(20, 10), {11, 20, 10, 0}},
        {"emboss", EnbosParam(5, 0), {12, 5, 0, 0}},
        {"engrave", EnbosParam(5, 1), {12, 5, 1, 0}},
        {"noise", NoiseParam(10), {13, 10, 0, 0}},
        {"equalise brightness", HistParam(0), {16, 0, 0, 0}},
        {"equalise channels", HistParam(1), {17, 0, 0, 0}},
        {"frame", FrameParam(3, 16, 0xFFFFFF), {18, 3, 16, 0xFFFFFF}},
    };
    for (const ParamCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

} // namespace
