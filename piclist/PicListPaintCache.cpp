// The glyph table of the name font and the opaque runs of the placeholders (PicListPaintCache.h).
// Only painting reads them; each is made again when its font or picture changes.
#include "PicListPaintCache.h"

#include "BackslashText.h"
#include "SystemColors.h"
#include "modHiddenMaskBlt.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint16_t U16(const QByteArray& t, qsizetype o)
{
    if (o < 0 || o + 2 > t.size()) return 0;
    return static_cast<uint16_t>((static_cast<uint8_t>(t[o]) << 8) | static_cast<uint8_t>(t[o + 1]));
}

uint32_t U32(const QByteArray& t, qsizetype o) { return (uint32_t{U16(t, o)} << 16) | U16(t, o + 2); }

// Features a horizontal line of text never turns on by itself.
bool OffByDefault(const QByteArray& tag)
{
    static const char* const tags[] = {"vert", "vrt2", "vrtr", "vkna", "vhal", "vpal", "valt", "aalt", "salt", "hwid",
                                       "fwid", "pwid", "qwid", "twid", "halt", "palt", "jp78", "jp83", "jp90", "jp04",
                                       "nlck", "trad", "smpl", "expt", "hojo", "ruby", "hkna", "pkna", "ital", "zero",
                                       "nalt", "dlig", "hlig", "hist", "smcp", "c2sc", "onum", "lnum", "pnum", "tnum",
                                       "frac", "sups", "subs", "ordn", "sinf", "case", "swsh", "titl", "ornm", "unic"};
    for (const char* t : tags)
        if (tag == t) return true;
    return (tag.startsWith("ss") || tag.startsWith("cv")) && tag.size() == 4;
}

// A character the shaper maps to one glyph of its own whatever stands beside it, given a font
// without default substitutions on it: no controls, marks, joiners, spaces other than the plain
// and the ideographic, right-to-left or compatibility forms; Latin, Japanese and common signs.
bool PlainCharacter(char16_t u)
{
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0xD800 && u <= 0xDFFF) || (u >= 0xF900 && u <= 0xFAFF))
        return false;
    const QChar c(u);
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        break;
    case QChar::Separator_Space:
        if (u != 0x20 && u != 0x3000) return false;
        break;
    default:
        return false;
    }
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirES:
    case QChar::DirET:
    case QChar::DirCS:
    case QChar::DirON:
    case QChar::DirWS:
        break;
    default:
        return false;
    }
    switch (c.script()) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        return true;
    default:
        return false;
    }
}

} // namespace

// ==================================================================== name text

void NameTextPainter::Use(const QFont& font, const QPaintDevice* device)
{
    const int dpi = device ? device->logicalDpiY() : 0;
    if (set_ && dpi == dpi_ && font == font_ && font.resolveMask() == font_.resolveMask()) return;
    set_ = true;
    font_ = font;
    dpi_ = dpi;
    // The font at the device's resolution, as a painter on the device takes it.
    deviceFont_ = device ? QFont(font, device) : font;
    table_.assign(0x10000, Glyph{});
    contextGlyphs_.clear();
    raw_ = QRawFont::fromFont(deviceFont_);
    // Straight drawing needs a font that the shaper leaves alone: no positioning or kerning
    // tables, and substitutions only in features off by default, or on glyphs kept aside.
    direct_ = raw_.isValid() && raw_.fontTable("GPOS").isEmpty() && raw_.fontTable("kern").isEmpty() &&
              raw_.fontTable("morx").isEmpty() && raw_.fontTable("mort").isEmpty();
    if (direct_) direct_ = ReadDefaultSubstitutionGlyphs(raw_.fontTable("GSUB"), contextGlyphs_);
    // A face that draws U+005C as a yen sign draws a name's backslashes apart.
    backslashApart_ = kvtext::NeedsBackslashFace(font, device);
}

bool ReadDefaultSubstitutionGlyphs(const QByteArray& t, std::vector<bool>& glyphs)
{
    glyphs.assign(0x10000, false);
    if (t.isEmpty()) return true;
    // A damaged or hostile table may point its records at one another many times over: the
    // reading stops, refusing the table, after a bound of steps no real font comes near.
    int64_t steps = 0;
    const int64_t kStepLimit = int64_t{1} << 23;
    bool ok = true;
    const auto step = [&](int64_t n) {
        steps += n;
        if (steps > kStepLimit) ok = false;
        return ok;
    };
    // The glyphs of a coverage table in its order (the order its subtable's records follow);
    // ranges rising, as the format has them.
    std::vector<uint16_t> covered;
    const auto coverage = [&](qsizetype o) {
        covered.clear();
        if (o <= 0 || o + 4 > t.size()) return false;
        const uint16_t format = U16(t, o), count = U16(t, o + 2);
        if (format == 1) {
            if (o + 4 + 2 * qsizetype{count} > t.size() || !step(count)) return false;
            for (uint16_t i = 0; i < count; ++i) covered.push_back(U16(t, o + 4 + 2 * i));
            return true;
        }
        if (format == 2) {
            if (o + 4 + 6 * qsizetype{count} > t.size()) return false;
            int32_t last = -1;
            for (uint16_t i = 0; i < count; ++i) {
                const uint16_t from = U16(t, o + 4 + 6 * i), to = U16(t, o + 6 + 6 * i);
                if (from > to || from <= last || !step(to - from + 1)) return false;
                for (uint32_t g = from; g <= to; ++g) covered.push_back(static_cast<uint16_t>(g));
                last = to;
            }
            return true;
        }
        return false;
    };
    const qsizetype features = U16(t, 6), lookups = U16(t, 8);
    if (t.size() < 10 || features == 0 || lookups == 0 || features + 2 > t.size() || lookups + 2 > t.size()) return false;
    const uint16_t featureCount = U16(t, features), lookupCount = U16(t, lookups);
    std::vector<bool> read(lookupCount, false);
    for (uint16_t f = 0; f < featureCount && ok; ++f) {
        const qsizetype rec = features + 2 + 6 * qsizetype{f};
        if (rec + 6 > t.size() || !step(1)) return false;
        if (OffByDefault(t.mid(rec, 4))) continue;
        const qsizetype feature = features + U16(t, rec + 4);
        const uint16_t indexes = U16(t, feature + 2);
        for (uint16_t l = 0; l < indexes && ok; ++l) {
            const uint16_t index = U16(t, feature + 4 + 2 * l);
            if (index >= lookupCount || !step(1)) return false;
            if (read[index]) continue;
            read[index] = true;
            const qsizetype lookup = lookups + U16(t, lookups + 2 + 2 * qsizetype{index});
            const uint16_t type = U16(t, lookup), subtables = U16(t, lookup + 4);
            for (uint16_t s = 0; s < subtables && ok; ++s) {
                qsizetype sub = lookup + U16(t, lookup + 6 + 2 * s);
                uint16_t kind = type;
                if (kind == 7) { // extension: the real subtable further on
                    kind = U16(t, sub + 2);
                    sub += static_cast<qsizetype>(U32(t, sub + 4));
                }
                if (!step(1)) return false;
                if (kind == 1 || kind == 2 || kind == 3) {
                    if (!coverage(sub + U16(t, sub + 2))) return false;
                    for (uint16_t g : covered) glyphs[g] = true;
                } else if (kind == 4 && U16(t, sub) == 1) {
                    // A ligature of one component replaces its first glyph; a longer one needs all
                    // its later components beside it, so keeping those aside is enough.
                    const uint16_t sets = U16(t, sub + 4);
                    if (!coverage(sub + U16(t, sub + 2)) || covered.size() != sets) return false;
                    for (uint16_t k = 0; k < sets && ok; ++k) {
                        const qsizetype set = sub + U16(t, sub + 6 + 2 * k);
                        const uint16_t ligatures = U16(t, set);
                        for (uint16_t m = 0; m < ligatures && ok; ++m) {
                            const qsizetype lig = set + U16(t, set + 2 + 2 * m);
                            const uint16_t components = U16(t, lig + 2);
                            const qsizetype end = lig + 4 + 2 * qsizetype{components > 0 ? components - 1 : 0};
                            if (lig <= 0 || end > t.size() || !step(components + 1)) return false;
                            if (components <= 1) glyphs[covered[k]] = true;
                            for (uint16_t c = 1; c < components; ++c) glyphs[U16(t, lig + 4 + 2 * (c - 1))] = true;
                        }
                    }
                } else {
                    return false;
                }
            }
        }
    }
    return ok;
}

bool NameTextPainter::ContextFree(quint32 glyph) const { return glyph < contextGlyphs_.size() && !contextGlyphs_[glyph]; }

const NameTextPainter::Glyph& NameTextPainter::GlyphOf(char16_t u)
{
    Glyph& g = table_[u];
    if (g.state != 0) return g;
    g.state = -1;
    if (!PlainCharacter(u)) return g;
    // The shaper's own answer for the character alone: its glyph, its font and its advance.
    const QString s(QChar{u});
    QTextLayout layout(s, deviceFont_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1) return g;
    const QList<quint32> indexes = runs[0].glyphIndexes();
    if (indexes.size() != 1 || indexes[0] == 0 || !(runs[0].rawFont() == raw_) || !ContextFree(indexes[0])) return g;
    g.index = indexes[0];
    g.advance = QFontMetricsF(deviceFont_).horizontalAdvance(s);
    g.state = 1;
    return g;
}

int NameTextPainter::Ascent(const QFont& font)
{
    if (!ascentSet_ || font != ascentFont_ || font.resolveMask() != ascentFont_.resolveMask()) {
        ascentSet_ = true;
        ascentFont_ = font;
        ascent_ = QFontMetrics(font).ascent();
    }
    return ascent_;
}

void NameTextPainter::Draw(QPainter& p, const QFont& font, QPoint at, const QString& text)
{
    Use(font, p.device());
    lastDirect_ = false;
    lastBackslashes_ = 0;
    if (recording_) drawn_.push_back(text);
    if (direct_ && !text.isEmpty() && !(backslashApart_ && text.contains(u'\\'))) {
        indexes_.resize(text.size());
        positions_.resize(text.size());
        qreal x = 0;
        bool plain = true;
        for (qsizetype i = 0; i < text.size() && plain; ++i) {
            const Glyph& g = GlyphOf(text[i].unicode());
            if (g.state != 1) {
                plain = false;
                break;
            }
            indexes_[i] = g.index;
            positions_[i] = QPointF(x, 0);
            x += g.advance;
        }
        if (plain) {
            QGlyphRun run;
            run.setRawFont(raw_);
            run.setGlyphIndexes(indexes_);
            run.setPositions(positions_);
            p.drawGlyphRun(QPointF(at), run);
            lastDirect_ = true;
            if (recording_) drawnBackslashes_.push_back(0);
            return;
        }
    }
    lastBackslashes_ = kvtext::DrawLine(p, at, text);
    if (recording_) drawnBackslashes_.push_back(lastBackslashes_);
}

// ==================================================================== keyed pictures

void KeyedStamp::Make(const QImage& source, int32_t key)
{
    made_ = true;
    sourceKey_ = source.cacheKey();
    key_ = key;
    width_ = source.width();
    height_ = source.height();
    runs_.clear();
    pixels_.clear();
    const uint32_t k = platform::ResolveColor(key);
    const QRgb keyRgb = qRgb(static_cast<int>(k & 0xFF), static_cast<int>(k >> 8 & 0xFF), static_cast<int>(k >> 16 & 0xFF)) &
                        0xFFFFFFu;
    for (int32_t r = 0; r < height_; ++r) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(r));
        int32_t c = 0;
        while (c < width_) {
            while (c < width_ && (line[c] & 0xFFFFFFu) == keyRgb) ++c;
            const int32_t start = c;
            while (c < width_ && (line[c] & 0xFFFFFFu) != keyRgb) ++c;
            if (c > start) {
                runs_.push_back({r, start, c - start, pixels_.size()});
                // Onto an opaque picture every drawn pixel is opaque.
                for (int32_t i = start; i < c; ++i) pixels_.push_back(line[i] | 0xFF000000u);
            }
        }
    }
}

void KeyedStamp::Draw(QImage& dest, int32_t x, int32_t y, const QImage& source, int32_t key)
{
    const bool direct = dest.format() == QImage::Format_RGB32 &&
                        (source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32) &&
                        key >= 0 && !source.isNull();
    // On a backing image of another ratio than 1 the picture's pixels become blocks of device
    // pixels (the runs are found in the picture at that size), drawn at the device pixels of
    // (x, y).
    const qreal k = dest.devicePixelRatio();
    const auto deviceSize = [k](int32_t n) { return static_cast<int32_t>(std::ceil(n * k)); };
    if (!direct) {
        if (k == 1.0) {
            ColorKeyBlt(dest, x, y, source.width(), source.height(), source, 0, 0, key, 100);
        } else {
            const QImage big = source.scaled(deviceSize(source.width()), deviceSize(source.height()), Qt::IgnoreAspectRatio,
                                             Qt::FastTransformation);
            ColorKeyBlt(dest, static_cast<int32_t>(std::floor(x * k)), static_cast<int32_t>(std::floor(y * k)), big.width(),
                        big.height(), big, 0, 0, key, 100);
        }
        return;
    }
    if (!made_ || sourceKey_ != source.cacheKey() || key_ != key || ratio_ != k) {
        if (k == 1.0) {
            Make(source, key);
        } else {
            Make(source.scaled(deviceSize(source.width()), deviceSize(source.height()), Qt::IgnoreAspectRatio,
                               Qt::FastTransformation),
                 key);
            sourceKey_ = source.cacheKey();
        }
        ratio_ = k;
    }
    if (k != 1.0) {
        x = static_cast<int32_t>(std::clamp(std::floor(x * k), -2147483648.0, 2147483647.0));
        y = static_cast<int32_t>(std::clamp(std::floor(y * k), -2147483648.0, 2147483647.0));
    }
    const int32_t W = dest.width(), H = dest.height();
    uchar* const bits = dest.bits(); // detaches once, not per row
    const qsizetype stride = dest.bytesPerLine();
    for (const Run& run : runs_) {
        const int64_t ty = int64_t{y} + run.row;
        if (ty < 0 || ty >= H) continue;
        int64_t from = int64_t{x} + run.col, to = from + run.length;
        const int64_t skip = from < 0 ? -from : 0;
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, W);
        if (to <= from) continue;
        auto* line = reinterpret_cast<QRgb*>(bits + ty * stride);
        std::memcpy(line + from, pixels_.data() + run.first + skip, static_cast<size_t>(to - from) * sizeof(QRgb));
    }
}
