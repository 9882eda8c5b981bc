// The huge picture of the benchmarks: a 26,700 × 26,700 RGB PNG, every pixel black (about 2 MB,
// written a row at a time), made once per run under the benchmark's own TMPDIR.
#pragma once

#include "BenchSupport.h"

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kavrel_bench {

constexpr uint32_t kHugePngSide = 26700;

inline const std::string& HugeBlackPng()
{
    static const std::string path = MakeTempFile("kavrel-hugebench", [](FILE* f) {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_IHDR(png, info, kHugePngSide, kHugePngSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const std::vector<uint8_t> row(size_t{kHugePngSide} * 3, 0);
        for (uint32_t y = 0; y < kHugePngSide; ++y) png_write_row(png, row.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
    });
    return path;
}

} // namespace kavrel_bench
