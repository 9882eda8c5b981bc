// Writers of the benchmarks' large pictures: BMP headers, a 24-bit BMP of grey rows, a
// photograph-like JPEG, and a huge progressive JPEG written from its coefficients (no encoder
// holds the picture).
#pragma once

#include "BenchSupport.h"

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace kavrel_bench {

// The file header and a 40-byte information header of a BMP whose colour table (`colours`
// entries) and pixel bytes follow.
inline void WriteBmpHeader(FILE* f, int32_t width, int32_t height, int bits, uint32_t compression, uint32_t pixelBytes,
                           uint32_t colours)
{
    uint8_t h[54] = {'B', 'M'};
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const uint32_t offBits = 54 + 4 * colours;
    put(2, offBits + pixelBytes, 4);
    put(10, offBits, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, static_cast<uint32_t>(bits), 2);
    put(30, compression, 4);
    put(34, pixelBytes, 4);
    put(46, colours, 4);
    std::fwrite(h, 1, sizeof h, f);
}

// A side × side 24-bit BMP, bottom-up or top-down, a grey that changes from row to row (as the
// rows are shown, top first).
inline void WriteGreyBmp24(FILE* f, int32_t side, bool topDown)
{
    const int64_t stride = (int64_t{side} * 3 + 3) / 4 * 4;
    WriteBmpHeader(f, side, topDown ? -side : side, 24, 0, static_cast<uint32_t>(stride * side), 0);
    std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
    for (int32_t r = 0; r < side; ++r) {
        const int32_t y = topDown ? r : side - 1 - r;
        std::fill(row.begin(), row.end(), static_cast<uint8_t>(int64_t{y} * 255 / side));
        std::fwrite(row.data(), 1, row.size(), f);
    }
}

// libjpeg's compressor made ready to write a width × height RGB picture to f, at its defaults
// (2 × 2 chroma sampling, quality 75).
inline void StartRgbCompressor(jpeg_compress_struct& c, jpeg_error_mgr& err, FILE* f, uint32_t width, uint32_t height)
{
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
}

// A photograph-like JPEG of width × height (PhotoRow's rows, grain 8) at quality 90 with 2 × 2
// chroma sampling, written to f. Several files differ by `seed` and by `rowShift`, the row of
// the pattern the picture's top row is drawn from.
inline void WritePhotoJpeg(FILE* f, int width, int height, uint32_t seed = 12345, int rowShift = 0)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    StartRgbCompressor(c, err, f, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    while (c.next_scanline < c.image_height) {
        PhotoRow(row, width, static_cast<int>(c.next_scanline) + rowShift, seed, 8);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
}

constexpr uint32_t kHugeJpegSide = 20000;

// A progressive 4:2:0 JPEG of side², its DC coefficients a diagonal ramp and every AC
// coefficient 0: libjpeg writes it from a coefficient store it holds whole (1.2 GB at 20,000),
// so it is made in a child process, away from the peaks measured.
inline void WriteHugeProgressiveJpeg(const std::string& path, uint32_t side)
{
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) _exit(1);
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        StartRgbCompressor(c, err, f, side, side); // 2 × 2 luma sampling
        jpeg_simple_progression(&c);
        std::array<jvirt_barray_ptr, 3> arrays{};
        for (int i = 0; i < 3; ++i) {
            const jpeg_component_info& ci = c.comp_info[i];
            const JDIMENSION across = (side * ci.h_samp_factor + 15) / 16, down = (side * ci.v_samp_factor + 15) / 16;
            arrays[static_cast<size_t>(i)] = c.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE,
                                                                         across, down, static_cast<JDIMENSION>(ci.v_samp_factor));
        }
        c.mem->realize_virt_arrays(reinterpret_cast<j_common_ptr>(&c));
        for (int i = 0; i < 3; ++i) {
            const jpeg_component_info& ci = c.comp_info[i];
            const JDIMENSION across = (side * ci.h_samp_factor + 15) / 16, down = (side * ci.v_samp_factor + 15) / 16;
            for (JDIMENSION y = 0; y < down; ++y) {
                JBLOCKARRAY row = c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), arrays[static_cast<size_t>(i)],
                                                            y, 1, TRUE);
                for (JDIMENSION x = 0; x < across; ++x)
                    row[0][x][0] = static_cast<JCOEF>(i == 0 ? static_cast<int>((x + y) % 64) - 32 : 0);
            }
        }
        jpeg_write_coefficients(&c, arrays.data());
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        _exit(std::fclose(f) == 0 ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

} // namespace kavrel_bench
