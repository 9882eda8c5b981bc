/*
 * Draws text whose font shows U+005C as another sign, taking a real backslash from a second
 * installed family. NeedsBackslashFace is the gate: when it says no, text goes through Qt's
 * ordinary drawing. When it says yes, the painting functions lay the text out in its own font and
 * DrawLaidOut swaps the backslash glyphs at their laid-out places, so widths and line breaks stay
 * those of the original font; a document gets a character format on its backslashes instead.
 * Answers about faces are cached per thread, the chosen family once for the process.
 */
#include "BackslashText.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>
#include <QSyntaxHighlighter>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace kvtext {

namespace {

constexpr char16_t kBackslash = u'\\';

// The glyph of U+005C in a face; 0 (the missing glyph) when it has none.
quint32 BackslashGlyph(const QRawFont& face)
{
    const QList<quint32> glyphs = face.glyphIndexesForString(QString(QChar(kBackslash)));
    return glyphs.size() == 1 ? glyphs[0] : 0;
}

// The backslash face at the size and weight of `like`, a face that draws U+005C as something
// else; invalid when no installed family has a backslash.
QRawFont BackslashFaceLike(const QRawFont& like)
{
    const QString family = BackslashFamily();
    if (family.isEmpty() || !like.isValid()) return {};
    // Kept per thread because a QRawFont belongs to the thread that made it. An invalid result is
    // stored as well, so a size and weight without a usable face is not searched for again.
    static thread_local QHash<QString, QRawFont> faces;
    const QString key = QString::number(like.pixelSize()) + u'/' + QString::number(like.weight()) + u'/' +
                        QString::number(static_cast<int>(like.style()));
    if (const auto it = faces.constFind(key); it != faces.constEnd()) return *it;
    QFont font(family);
    font.setWeight(static_cast<QFont::Weight>(like.weight()));
    font.setStyle(like.style());
    // QFont takes whole pixels above zero, so 13.5 asks for 13 here and 0.5 for 1; the raw face is
    // then set back to the exact size.
    font.setPixelSize(std::max(1, static_cast<int>(like.pixelSize())));
    QRawFont face = QRawFont::fromFont(font);
    if (face.isValid()) face.setPixelSize(like.pixelSize());
    // Tested again because this weight or style may come from a different face than the one
    // BackslashFamily looked at.
    if (!face.isValid() || !IsBackslashGlyph(face)) face = QRawFont();
    faces.insert(key, face);
    return face;
}

// Draws the laid-out text at `origin` (the layout's top left): the runs between backslashes as
// laid out, each backslash from the backslash face centred in the advance its font gives it.
int DrawLaidOut(QPainter& p, const QTextLayout& layout, QPointF origin)
{
    // `from` is the start of the text not yet drawn. For "a\b" the loop draws [0,1), then the
    // backslash, sets `from` to 2, and the call after the loop draws [2,3).
    const QString& text = layout.text();
    int drawn = 0;
    qsizetype from = 0;
    const auto drawRuns = [&](qsizetype start, qsizetype end) {
        if (end <= start) return;
        for (const QGlyphRun& run : layout.glyphRuns(static_cast<int>(start), static_cast<int>(end - start)))
            p.drawGlyphRun(origin, run);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QChar(kBackslash)) continue;
        drawRuns(from, i);
        from = i + 1;
        for (const QGlyphRun& run : layout.glyphRuns(static_cast<int>(i), 1)) {
            const QRawFont face = BackslashFaceLike(run.rawFont());
            const quint32 glyph = face.isValid() ? BackslashGlyph(face) : 0;
            // The layout may already have taken this character from a fallback font with a proper
            // backslash; such a run is drawn as it is and not counted.
            if (glyph == 0 || IsBackslashGlyph(run.rawFont())) {
                p.drawGlyphRun(origin, run);
                continue;
            }
            const QList<quint32> own = run.glyphIndexes();
            const QList<QPointF> at = run.positions();
            const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(own);
            const qreal width = face.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
            for (qsizetype k = 0; k < own.size() && k < at.size(); ++k) {
                QGlyphRun one;
                one.setRawFont(face);
                one.setGlyphIndexes({glyph});
                // With an advance of 10 and a substitute 6 wide the glyph moves right by 2; one 12
                // wide moves left by 1 and overhangs both sides equally. The text after it does
                // not move.
                one.setPositions({QPointF(at[k].x() + (advances.value(k).x() - width) / 2, at[k].y())});
                p.drawGlyphRun(origin, one);
                ++drawn;
            }
        }
    }
    drawRuns(from, text.size());
    return drawn;
}

// Changes only how the backslashes are displayed: a highlighter's formats live in the block
// layouts, so the document's text and undo history stay as they were. The gate is asked about the
// document's default font.
class BackslashHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        if (!text.contains(QChar(kBackslash)) || !document() || !NeedsBackslashFace(document()->defaultFont())) return;
        QTextCharFormat format;
        format.setFontFamilies(QStringList{BackslashFamily()});
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == QChar(kBackslash)) setFormat(static_cast<int>(i), 1, format);
    }
};

} // namespace

// Judges the outline by four points near the corners of its bounding box: ink at top left and
// bottom right, none at the other two. A slash fails at the first point, and a yen sign fails
// because its right arm fills the top right.
bool IsBackslashGlyph(const QRawFont& face)
{
    if (!face.isValid()) return false;
    const quint32 glyph = BackslashGlyph(face);
    if (glyph == 0) return false;
    const QPainterPath path = face.pathForGlyph(glyph);
    const QRectF box = path.boundingRect();
    if (box.width() <= 0 || box.height() <= 0) return false;
    const auto ink = [&](qreal x, qreal y) { return path.contains(QPointF(box.left() + x * box.width(), box.top() + y * box.height())); };
    return ink(0.1, 0.08) && ink(0.9, 0.92) && !ink(0.9, 0.08) && !ink(0.1, 0.92);
}

bool NeedsBackslashFace(const QFont& font, const QPaintDevice* device)
{
    // The shape of a face's backslash does not change with its size: asked once per face.
    static thread_local QHash<QString, bool> answers;
    const QFont used = device ? QFont(font, device) : font;
    const QString key = used.key();
    if (const auto it = answers.constFind(key); it != answers.constEnd()) return *it;
    const QRawFont face = QRawFont::fromFont(used);
    // True also promises that BackslashFamily is not empty, which the highlighter relies on when
    // it sets the family.
    const bool needs = face.isValid() && !IsBackslashGlyph(face) && !BackslashFamily().isEmpty();
    answers.insert(key, needs);
    return needs;
}

QString BackslashFamily()
{
    static const QString family = [] {
        for (const char* name : {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Nimbus Sans", "FreeSans", "DejaVu Sans Mono"}) {
            QFont font(QString::fromLatin1(name));
            font.setPixelSize(16);
            // A missing family is matched to another one; only a face that really is the family
            // and draws a backslash is taken.
            const QRawFont face = QRawFont::fromFont(font);
            if (face.isValid() && face.familyName() == font.family() && IsBackslashGlyph(face)) return font.family();
        }
        return QString();
    }();
    return family;
}

int DrawLine(QPainter& p, QPointF at, const QString& text)
{
    if (!text.contains(QChar(kBackslash)) || !NeedsBackslashFace(p.font(), p.device())) {
        p.drawText(at, text);
        return 0;
    }
    QTextLayout layout(text, p.font(), p.device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(p.layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) return 0;
    // The caller gives the baseline, as for drawText, while the layout is placed by its top: a
    // baseline at 20 with an ascent of 12 gives an origin at 8.
    return DrawLaidOut(p, layout, QPointF(at.x(), at.y() - line.ascent()));
}

int DrawInRect(QPainter& p, const QRectF& rect, int flags, const QString& text)
{
    if (!text.contains(QChar(kBackslash)) || !NeedsBackslashFace(p.font(), p.device())) {
        p.drawText(rect, flags, text);
        return 0;
    }
    QTextLayout layout(text, p.font(), p.device());
    // The layout handles only the horizontal alignment; the vertical one is worked out below from
    // the total height.
    QTextOption option(Qt::Alignment(flags) & Qt::AlignHorizontal_Mask);
    option.setWrapMode(flags & Qt::TextWordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setTextDirection(p.layoutDirection());
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(p.font(), p.device()).leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        // Leading goes between lines, not above the first: three lines of 15 with a leading of 2
        // start at 0, 17 and 34, and the height is 49.
        if (height > 0) height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    qreal top = rect.top();
    // Text taller than the rectangle gets a negative offset here and sticks out equally above and
    // below, where the clip cuts it unless TextDontClip is set.
    if (flags & Qt::AlignVCenter) top += (rect.height() - height) / 2;
    else if (flags & Qt::AlignBottom) top += rect.height() - height;
    const bool clip = !(flags & Qt::TextDontClip);
    if (clip) {
        p.save();
        p.setClipRect(rect, Qt::IntersectClip);
    }
    const int drawn = DrawLaidOut(p, layout, QPointF(rect.left(), top));
    if (clip) p.restore();
    return drawn;
}

// The document becomes the highlighter's parent and deletes it.
QSyntaxHighlighter* ShowBackslashes(QTextDocument* document) { return new BackslashHighlighter(document); }

void NameLabel::paintEvent(QPaintEvent* event)
{
    // Reset first, so a paint handed to QLabel leaves 0 and not the count of an earlier paint.
    lastBackslashes_ = 0;
    const QString shown = text();
    const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown));
    // Decided before a painter is opened, since QLabel::paintEvent opens its own and a widget can
    // have only one active at a time.
    if (!plain || !pixmap().isNull() || !shown.contains(QChar(kBackslash)) ||
        !NeedsBackslashFace(font(), this)) {
        QLabel::paintEvent(event);
        return;
    }
    // The frame and the text's place as QLabel finds them.
    QPainter p(this);
    drawFrame(&p);
    QRect cr = contentsRect();
    cr.adjust(margin(), margin(), -margin(), -margin());
    const int align = QStyle::visualAlignment(layoutDirection(), alignment());
    int m = indent();
    // A negative indent means automatic: with a frame, an "x" 8 wide and a margin of 2, it becomes
    // 8 / 2 - 2 = 2.
    if (m < 0 && frameWidth()) m = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (m > 0) {
        if (align & Qt::AlignLeft) cr.setLeft(cr.left() + m);
        if (align & Qt::AlignRight) cr.setRight(cr.right() - m);
        if (align & Qt::AlignTop) cr.setTop(cr.top() + m);
        if (align & Qt::AlignBottom) cr.setBottom(cr.bottom() - m);
    }
    QStyleOption option;
    option.initFrom(this);
    p.setPen(option.palette.color(foregroundRole()));
    p.setFont(font());
    lastBackslashes_ = DrawInRect(p, QRectF(cr), align | (wordWrap() ? Qt::TextWordWrap : 0), shown);
}

} // namespace kvtext
