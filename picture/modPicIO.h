// Packed-picture routines of the picture input: the header arithmetic and the validity check
// every decoded picture passes before it is used.
#pragma once

#include "KavrelApi.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

class PictureBox;
class QPainter;

// Owns a picture of the library heap and gives it back through the binding.
struct OwnedDib {
    DibHandle h = 0;
    explicit OwnedDib(DibHandle d = 0) : h(d) {}
    OwnedDib(const OwnedDib&) = delete;
    OwnedDib& operator=(const OwnedDib&) = delete;
    ~OwnedDib();
};

// The longest side of a picture the programs take.
constexpr int32_t kMaxPictureSide = 32767;
// True when the header is usable: size 40, one plane, width and height from 1 to 32767 (a
// top-down picture, with a negative height, is refused), image size and colours used not
// negative as 32-bit numbers, and 1, 4, 8, 16, 24 or 32 bits per pixel. False for 0.
bool IsValidDib(DibHandle dib);

// Bytes of the whole packed picture: 40 + 4 × colour-table entries (colours used when above 0,
// else 2^bits up to 8 bits, else none) + the larger of row bytes × height and the header's
// image size, row bytes being ((width × bits + 31) div 32) × 4. Computed in 64 bits; 0 for 0;
// INT64_MAX for a header whose rows exceed 2^62 bytes.
int64_t DibTotalSize(DibHandle dib);

// Where the pixel rows start: 40 above 8 bits; else 40 + 4 × colours used when that is above
// 0, else 40 + 4 × 2^bits. 0 for 0.
int64_t DibBitsOffset(DibHandle dib);

// Width, height and bit count from the header.
void GetDibInfo(DibHandle dib, int32_t& width, int32_t& height, int32_t& bits);

// The thumbnail bytes of a picture: reduced to 256 colours by the library's popularity method,
// then the index rows (bottom-up, padded to 4 bytes), the colour count in two bytes (high byte
// first) and the blue, green and red of every colour. The byte count; -1 when the reduction
// fails.
int32_t MakeSumnailBlock(DibHandle dib, std::vector<uint8_t>& bytes);

// A picture object is a QImage: it owns its pixels and its colour table, so the system's
// bitmap and palette handles and their hand-over of ownership have no counterpart here.
// The picture of a packed picture, drawn in full colour as the screen shows it; a null image
// on failure.
QImage DibToPicture(DibHandle dib);
// A new packed picture of a picture object in its own depth: 8 or 1 bits with its colour
// table for an indexed image, else 24 bits. 0 on any error.
DibHandle PictureToDib(const QImage& picture);
// The same converted to 24 bits; 0 on failure.
DibHandle PictureToDib24(const QImage& picture);

// The box's picture written as PNG, JPEG (quality, progressive) or PNG in 256 colours: 0
// written, -1 not. Paths are the programs' Windows paths. A failed reduction says
// "256色減色に失敗しました。" (critical).
int32_t SavePicBoxPng(PictureBox& box, const std::string& path);
int32_t SavePicBoxJpg(PictureBox& box, const std::string& path, int32_t quality, bool progressive);
int32_t SavePicBoxPng256(PictureBox& box, const std::string& path);

// Shows the picture in the box at its own size (the box keeps its place): the picture's bit
// count, 0 on failure.
int32_t DrawDibToPicBox(PictureBox& box, DibHandle dib);
// Shows the picture resampled to the box's inner size: mode 0 quick, 1 area average, 2 line
// method, any other a blank picture. The source's bit count; -1 on failure.
int32_t DrawDibStretch(PictureBox& box, DibHandle dib, int32_t mode);
// Draws the w × h part of a 24-bit picture starting at (sx, sy) at (x, y).
void BltDibToDC(QPainter& dc, int32_t x, int32_t y, int32_t w, int32_t h, DibHandle dib, int32_t sx, int32_t sy);
