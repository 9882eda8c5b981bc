// Files made by our own code, for the readers' tests and benchmarks: BMP files of any header,
// and small BMP and JPEG files that declare huge pictures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace kavrel_hostile {

inline void Le16(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Le32(std::vector<uint8_t>& f, size_t at, uint32_t v)
{
    Le16(f, at, v & 0xFFFF);
    Le16(f, at + 2, v >> 16);
}

// A BMP with a 40-byte header and a table of `colours` grey entries (entry i = (i, i, i)),
// pixel bytes as given.
inline std::vector<uint8_t> BmpFile(int32_t w, int32_t h, int bits, uint32_t compression, const std::vector<uint8_t>& pixels,
                                    uint32_t colours = 0)
{
    // Header, table and pixels in one allocation (an insert after the header made GCC 12's
    // optimiser warn about a copy it imagined out of bounds).
    const size_t head = 54 + 4 * size_t{colours};
    std::vector<uint8_t> f(head + pixels.size(), 0);
    for (uint32_t i = 0; i < colours; ++i) f[54 + 4 * i] = f[55 + 4 * i] = f[56 + 4 * i] = static_cast<uint8_t>(i);
    f[0] = 'B';
    f[1] = 'M';
    Le32(f, 10, static_cast<uint32_t>(head));
    Le32(f, 46, colours);
    Le32(f, 14, 40);
    Le32(f, 18, static_cast<uint32_t>(w));
    Le32(f, 22, static_cast<uint32_t>(h));
    Le16(f, 26, 1);
    Le16(f, 28, static_cast<uint32_t>(bits));
    Le32(f, 30, compression);
    Le32(f, 34, compression ? static_cast<uint32_t>(pixels.size()) : 0);
    std::copy(pixels.begin(), pixels.end(), f.begin() + static_cast<std::ptrdiff_t>(head));
    Le32(f, 2, static_cast<uint32_t>(f.size()));
    return f;
}

// A JPEG made by libjpeg of a w × h picture (colour 4:2:0, or grey), every sample `value`.
inline std::vector<uint8_t> JpegFile(int w, int h, bool grey, bool progressive, int quality, uint8_t value)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * c.input_components, value);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// The frame header of a JPEG now declares w × h; false when the file has none.
inline bool SetFrameSize(std::vector<uint8_t>& f, int w, int h)
{
    for (size_t i = 0; i + 8 < f.size(); ++i)
        if (f[i] == 0xFF && (f[i + 1] == 0xC0 || f[i + 1] == 0xC2)) {
            f[i + 5] = static_cast<uint8_t>(h >> 8);
            f[i + 6] = static_cast<uint8_t>(h);
            f[i + 7] = static_cast<uint8_t>(w >> 8);
            f[i + 8] = static_cast<uint8_t>(w);
            return true;
        }
    return false;
}

// The file with its last scan repeated until it has `scans` scans, and zero bytes after the
// coded data of its first scan until it is `bytes` long (libjpeg skips them with a warning; to
// a size rule they look like coded data).
inline std::vector<uint8_t> WithScansAndSize(const std::vector<uint8_t>& f, int scans, size_t bytes)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xDA) starts.push_back(i);
    if (starts.empty()) return f;
    const std::vector<uint8_t> last(f.begin() + static_cast<std::ptrdiff_t>(starts.back()), f.end() - 2);
    std::vector<uint8_t> out(f.begin(), f.end() - 2);
    for (int i = static_cast<int>(starts.size()); i < scans; ++i) out.insert(out.end(), last.begin(), last.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    // The first scan's coded data ends at the first marker after its header.
    size_t end = starts[0] + 2 + (size_t{f[starts[0] + 2]} << 8 | f[starts[0] + 3]);
    while (end + 1 < out.size() && !(out[end] == 0xFF && out[end + 1] != 0 && (out[end + 1] < 0xD0 || out[end + 1] > 0xD7))) ++end;
    if (out.size() < bytes) out.insert(out.begin() + static_cast<std::ptrdiff_t>(end), bytes - out.size(), 0);
    return out;
}

} // namespace kavrel_hostile
