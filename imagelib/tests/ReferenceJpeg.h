// The plain libjpeg-turbo decode that the reader's tests compare against and its benchmark
// races: a file straight to rows of a new buffer, nothing of ours in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace kavrel_reference {

// Decodes the file to top-down rows of `components` samples in colour space `space`, each row
// padded to a multiple of `align` bytes, in a buffer from malloc (the caller frees it).
// `bytes` receives the buffer's length. nullptr when the file cannot be opened. With `denom`
// 2, 4 or 8 libjpeg scales the picture in its inverse DCT.
inline uint8_t* PlainJpegDecode(const char* path, J_COLOR_SPACE space, int components, size_t align, size_t* bytes = nullptr,
                                unsigned denom = 1)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = space;
    d.scale_num = 1;
    d.scale_denom = denom;
    jpeg_start_decompress(&d);
    const size_t stride = (size_t{d.output_width} * components + align - 1) / align * align;
    const size_t total = stride * d.output_height;
    auto* pixels = static_cast<uint8_t*>(std::malloc(total));
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = pixels + stride * d.output_scanline;
        jpeg_read_scanlines(&d, &r, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    if (bytes) *bytes = total;
    return pixels;
}

} // namespace kavrel_reference
