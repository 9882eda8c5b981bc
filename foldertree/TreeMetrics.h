// The folder tree's measures, colours and keys: the row and bar sizes, the system colours it
// draws with and the virtual-key codes it acts on. Private to foldertree/; one copy for a unity
// batch of its files.
#pragma once

#include "SystemColors.h"
#include "modTreePicture.h"

#include <QColor>

#include <cstdint>

// Each file uses some of the helpers; the rest stay unused there by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"

namespace {

// Width of the vertical bar and height of the horizontal one.
constexpr int32_t kBar = 16;
// Row height and column width: those of the first tree picture.
constexpr int32_t kH = kTreePictureSize;
constexpr int32_t kW = kTreePictureSize;

constexpr int32_t kSysWindow = platform::SysColorValue(platform::kColorWindow);
constexpr int32_t kSysWindowText = platform::SysColorValue(platform::kColorWindowText);
constexpr int32_t kSysHighlight = platform::SysColorValue(platform::kColorHighlight);
constexpr int32_t kSysHighlightText = platform::SysColorValue(platform::kColorHighlightText);
constexpr int32_t kSysGrayText = platform::SysColorValue(platform::kColorGrayText);

// Virtual-key codes of the keys the tree acts on.
enum : int32_t {
    vbKeyReturn = 13, vbKeySpace = 32, vbKeyPageUp = 33, vbKeyPageDown = 34, vbKeyEnd = 35, vbKeyHome = 36,
    vbKeyLeft = 37, vbKeyUp = 38, vbKeyRight = 39, vbKeyDown = 40, vbKeyDelete = 46, vbKeyApps = 93,
    vbKeyNumpad0 = 96,
};

QColor SysColor(int32_t color)
{
    const uint32_t v = platform::ResolveColor(color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

} // namespace

#pragma GCC diagnostic pop
