// What the painting of the picture list keeps from one cell to the next: the glyphs of the name
// font's characters, so that a name line of plain characters is drawn without running the text
// shaper again, and the opaque runs of a colour-keyed placeholder picture, so that a screen of
// placeholders is a row of copies. Both give the same pixels as the general routines they stand
// beside (QPainter::drawText, ColorKeyBlt) and fall back to them wherever they could not.
#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <cstdint>
#include <vector>

class QPaintDevice;
class QPainter;

// The glyphs (of 65,536) at which a substitution of a feature on by default may start, read
// from a font's GSUB table (an empty table substitutes nothing). False when the table is
// damaged or holds a kind of lookup this does not read: then any glyph may change.
bool ReadDefaultSubstitutionGlyphs(const QByteArray& gsub, std::vector<bool>& glyphs);

// Name lines drawn with the painter's pen in a font; the font's facts are asked once per font.
class NameTextPainter {
public:
    // Draws text with its baseline starting at `at`, in `font` (the painter's font), as
    // QPainter::drawText would; the glyph table is made again for another font or resolution.
    void Draw(QPainter& p, const QFont& font, QPoint at, const QString& text);
    // The font's ascent (in whole pixels, at the screen's resolution).
    int Ascent(const QFont& font);
    // Whether the last Draw went without the text shaper (tests).
    bool LastDrawDirect() const { return lastDirect_; }
    // How many backslashes the last Draw drew from a face that has a real one (the name font
    // draws U+005C as a yen sign).
    int LastBackslashes() const { return lastBackslashes_; }
    // Tests: the lines drawn since recording was turned on, in order (off clears them).
    void RecordLines(bool on)
    {
        recording_ = on;
        drawn_.clear();
        drawnBackslashes_.clear();
    }
    const std::vector<QString>& DrawnLines() const { return drawn_; }
    // For each line drawn, how many backslashes were drawn from a face with a real one.
    const std::vector<int>& DrawnBackslashes() const { return drawnBackslashes_; }

private:
    struct Glyph {
        quint32 index = 0;
        qreal advance = 0;
        int8_t state = 0; // 0 not asked yet, 1 drawn straight from the table, -1 needs the shaper
    };
    void Use(const QFont& font, const QPaintDevice* device);
    const Glyph& GlyphOf(char16_t u);
    bool ContextFree(quint32 glyph) const;

    bool set_ = false;
    QFont font_;
    int dpi_ = 0;
    QFont deviceFont_;
    QRawFont raw_;
    bool direct_ = false; // the font shapes every plain character alone
    bool ascentSet_ = false;
    QFont ascentFont_;
    int ascent_ = 0;
    std::vector<Glyph> table_;          // by UTF-16 unit, made at the first use of a font
    std::vector<bool> contextGlyphs_;   // by glyph: a default substitution of the font may act on it
    QList<quint32> indexes_;
    QList<QPointF> positions_;
    bool lastDirect_ = false;
    bool backslashApart_ = false; // the font draws U+005C as something else than a backslash
    int lastBackslashes_ = 0;
    bool recording_ = false;
    std::vector<QString> drawn_;
    std::vector<int> drawnBackslashes_;
};

// A picture drawn with one colour as transparent, at full strength, onto 32-bit pictures.
class KeyedStamp {
public:
    // As ColorKeyBlt(dest, x, y, w, h, source, 0, 0, key, 100) with w x h the source's size; on
    // a destination with a device pixel ratio, x and y and the picture are in its logical pixels.
    void Draw(QImage& dest, int32_t x, int32_t y, const QImage& source, int32_t key);

private:
    struct Run {
        int32_t row, col, length;
        size_t first; // into pixels_
    };
    void Make(const QImage& source, int32_t key);

    qint64 sourceKey_ = 0;
    int32_t key_ = 0;
    qreal ratio_ = 1; // device pixels per pixel of the picture in the runs
    bool made_ = false;
    int32_t width_ = 0, height_ = 0;
    std::vector<Run> runs_;
    std::vector<QRgb> pixels_;
};
