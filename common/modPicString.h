// Fitting text into a width or a box on a drawing surface: how many characters fit, a line
// broken between characters, lines cut to a box, a path shortened with "..." in its middle.
// A character is one Unicode code point of the UTF-8 text.
#pragma once

#include <QFont>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class QPaintDevice;

// Anything that measures text in its current font and units: windows, picture boxes, labels and
// the printer page each bring their own.
class TextSurface {
public:
    virtual ~TextSurface() = default;
    // Width of a one-line text.
    virtual float TextWidth(std::string_view text) const = 0;
    // Height of a text: all its lines, a line ending at each CR LF.
    virtual float TextHeight(std::string_view text) const = 0;
};

// A surface over a font on a paint device (the screen when device is null), in units of
// unitsPerPixel per device pixel (15 for twips at 96 dpi).
class FontTextSurface : public TextSurface {
public:
    explicit FontTextSurface(const QFont& font, const QPaintDevice* device = nullptr, float unitsPerPixel = 1.0f)
        : font_(font), device_(device), unitsPerPixel_(unitsPerPixel) {}
    float TextWidth(std::string_view text) const override;
    float TextHeight(std::string_view text) const override;

private:
    QFont font_;
    const QPaintDevice* device_;
    float unitsPerPixel_;
};

// The widths of the last texts measured, shared by every call. The key is the text alone, so
// the operations that use it empty it first: it only ever holds widths from the current
// surface and font.
struct TextWidthCache {
    static constexpr int32_t kSlots = 100;
    int32_t filled = 0; // entries in use
    int32_t next = 0;   // the slot the next new entry goes to once all are in use
    std::array<float, kSlots> widths{};
    std::array<std::string, kSlots> texts;
};
const TextWidthCache& WidthCacheState();

// The text's width through the cache; a null surface empties the cache and gives 0.
float CachedTextWidth(const TextSurface* surface, std::string_view text);
// The number of leading characters whose widths add up to no more than width.
int32_t FitCharCount(const TextSurface* surface, float width, std::string_view text);
// The line broken into pieces that fit the width, joined by CR LF; "" when not one character
// fits.
std::string WrapText(const TextSurface* surface, float width, std::string_view line);
// The text's lines, each wrapped to the width, as far as whole lines fit the height.
std::string WrapTextInBox(const TextSurface* surface, float width, float height, std::string_view text);
// The path with as many leading folders as fit, then "...\" and its last name; the whole path
// when it fits; "" when the width is below that of "......". `separator` divides the folders:
// '/' for a path shown to people (a host path), '\' for the programs' own form.
std::string FitPathText(const TextSurface* surface, float width, std::string_view path, char separator = '\\');
// A path of the programs as people read it (the host path), after `lead`, fitted into the width
// as FitPathText fits it. A path on a volume not mounted now keeps its form and its separator.
std::string FitPathForPeople(const TextSurface* surface, float width, std::string_view winPath,
                             std::string_view lead = {});
