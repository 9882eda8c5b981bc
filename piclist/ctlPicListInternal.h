// Helpers the files of the picture list share: the system's colour indexes and colours, the
// nearest integer, the minute and second of a catalogue date, and the focus rectangle. Private to
// piclist/; one copy, so that a unity batch of several of these files sees each helper once.
#pragma once

#include "SystemColors.h"
#include "fomCalendarSelect.h"

#include <QColor>
#include <QDate>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>

// Each file uses some of the helpers; the rest stay unused there by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"

namespace {


// The nearest integer, halves to the even neighbour.
int32_t Near(double v)
{
    const double r = std::nearbyint(v);
    if (!(r > -2147483648.0)) return INT32_MIN;
    if (!(r < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(r);
}

QColor ColorOf(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }
QColor SysColor(int32_t index) { return ColorOf(platform::GetSysColor(index)); }
QRgb SysRgb(int32_t index) { return SysColor(index).rgb(); }

// Minute x 60 + second of a catalogue date, each to the nearest second as the date texts show it.
int32_t MinuteSecond(double date)
{
    QDate day;
    int32_t secs = 0;
    kvdate::OleDateParts(date, day, secs);
    return secs % 3600;
}

// The first device pixel of the list's pixel v on a backing image of ratio k (device pixels per
// list pixel): the list lays out and hit-tests in its own pixels, the backing image holds k x k
// device pixels for each of them on a high-resolution screen.
int32_t DevicePixel(int32_t v, qreal k)
{
    if (k == 1.0) return v;
    return static_cast<int32_t>(std::clamp(std::floor(v * k), -2147483648.0, 2147483647.0));
}

// Inverts the list's pixel (x, y): the device pixels that it covers.
void Invert(QImage& dest, int32_t x, int32_t y)
{
    const qreal k = dest.devicePixelRatio();
    if (k == 1.0) {
        if (x < 0 || y < 0 || x >= dest.width() || y >= dest.height()) return;
        auto* line = reinterpret_cast<QRgb*>(dest.scanLine(y));
        line[x] ^= 0x00FFFFFFu;
        return;
    }
    if (x < 0 || y < 0) return;
    const int32_t x1 = std::min(DevicePixel(x + 1, k), dest.width()), y1 = std::min(DevicePixel(y + 1, k), dest.height());
    for (int32_t dy = DevicePixel(y, k); dy < y1; ++dy) {
        auto* line = reinterpret_cast<QRgb*>(dest.scanLine(dy));
        for (int32_t dx = DevicePixel(x, k); dx < x1; ++dx) line[dx] ^= 0x00FFFFFFu;
    }
}

// The system's focus rectangle: a dotted frame inside left..right - 1, top..bottom - 1, drawn by
// inverting every other pixel, so that drawing it twice leaves the picture as it was.
void DrawFocusRect(QImage& dest, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (right - left < 1 || bottom - top < 1) return;
    for (int32_t x = left; x < right; ++x) {
        if ((x - left) % 2 == 0) {
            Invert(dest, x, top);
            if (bottom - 1 != top) Invert(dest, x, bottom - 1);
        }
    }
    for (int32_t y = top + 1; y < bottom - 1; ++y) {
        if ((y - top) % 2 == 0) {
            Invert(dest, left, y);
            if (right - 1 != left) Invert(dest, right - 1, y);
        }
    }
}

} // namespace

#pragma GCC diagnostic pop
