// The store of coefficients libjpeg keeps for a decode, from a header it has read: every JPEG
// decode (files, the Motion JPEG frames of AVI files) counts it by this one rule.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace kavrel {

// The bytes of libjpeg's whole-image store of coefficients for a header read up to its first
// scan (jpeg_read_header): a progressive stream, or one whose first scan does not hold every
// component (its scans are not interleaved), is decoded into a store of every block before the
// first row comes out; 0 for a stream of one interleaved scan, which needs none. Each component's
// blocks are rounded up to whole units of its sampling factors, as libjpeg sizes the store.
inline int64_t JpegCoefficientStoreBytes(j_decompress_ptr cinfo)
{
    if (!jpeg_has_multiple_scans(cinfo)) return 0;
    int64_t bytes = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
        const jpeg_component_info& c = cinfo->comp_info[i];
        const int64_t h = std::max(c.h_samp_factor, 1), v = std::max(c.v_samp_factor, 1);
        const int64_t across = (int64_t{c.width_in_blocks} + h - 1) / h * h;
        const int64_t down = (int64_t{c.height_in_blocks} + v - 1) / v * v;
        bytes += across * down * static_cast<int64_t>(sizeof(JBLOCK));
    }
    return bytes;
}

} // namespace kavrel
