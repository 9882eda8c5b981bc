// Drawing a rectangle of one picture onto another with a transparent key colour, and mixed
// copies at a share of the source. The panes' backing images are the pictures.
//
// The mixture is bitwise, not arithmetic: with the mix level g = (100 - percent) × 2.55 taken
// to the nearest integer (halves to even), every colour channel of the result takes its bits
// from the destination where g has a 1 bit and from the source where g has a 0 bit:
// 100 percent copies the source, 0 percent leaves the destination, 50 percent (g = 128) keeps
// the destination's top bit and takes the lower seven bits from the source.
#pragma once

#include <cstdint>

class QImage;

// The mix level g of a percent (clamped to 0..100): 100 → 0, 50 → 128, 30 → 178, 0 → 255.
uint8_t MixLevel(int32_t percent);

// Source pixels of the key colour leave the destination unchanged; the others mix in at the
// percent. The key is a colour value (red + green × 256 + blue × 65536) compared with the
// pixels' red, green and blue; a negative key is a system colour (low 24 bits its index).
// The rectangle is clipped to both pictures; the source may be the destination itself.
void ColorKeyBlt(QImage& dest, int32_t x, int32_t y, int32_t width, int32_t height, const QImage& source,
                 int32_t sourceX, int32_t sourceY, int32_t keyColor, int32_t percent);
// The same mixture without a key.
void PercentBlt(QImage& dest, int32_t x, int32_t y, int32_t width, int32_t height, const QImage& source,
                int32_t sourceX, int32_t sourceY, int32_t percent);
