// The bitmap clipboard formats in their Linux form. A packed DIB (40-byte header, colour
// table, rows) travels as "image/bmp": a BMP file, that is the DIB behind a 14-byte file
// header. Any image form Qt reads from the clipboard stands for the plain bitmap format.
// Window thread only (a QGuiApplication must exist).
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kDibMimeType = "image/bmp";

// Replaces the clipboard's contents with the packed DIB of `bytes` bytes, offered as
// "image/bmp" and, when Qt can read that file, as an image too. The colour table the file
// header skips counts colours used when set, else 2^bits up to 8 bits. False when the bytes
// hold no 40-byte header or there is no application.
bool PutDibOnClipboard(const uint8_t* dib, size_t bytes);

bool ClipboardOffersDib();
// An image: one of this process's own offer, or an encoded form (ClipboardImageBytes).
bool ClipboardOffersImage();

// The encoded bytes of the image form the clipboard offers ("image/png" when it has one, else the
// first form in the offer's own order that Qt reads, the DIB's "image/bmp" aside) and its MIME
// type; false when there is none (an image of this process's own offer has no bytes).
bool ClipboardImageBytes(std::vector<uint8_t>& out, std::string& mimeType);

// The bytes behind the file header of the "image/bmp" offer; false when there is none or it
// does not start with a BMP file header.
bool ClipboardDib(std::vector<uint8_t>& out);

// The clipboard's image; a null image when it offers none.
QImage ClipboardImage();

} // namespace platform
