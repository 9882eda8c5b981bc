// libFuzzer target for the reading of a font's glyph substitutions (the name lines of the
// picture list): any table is read or refused within its bounded steps, never read past, and
// the answer always covers every glyph.
#include "PicListPaintCache.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the table is caught.
    const QByteArray table(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<bool> glyphs;
    const bool read = ReadDefaultSubstitutionGlyphs(table, glyphs);
    if (glyphs.size() != 0x10000) std::abort();
    if (size == 0 && !read) std::abort();
    return 0;
}
