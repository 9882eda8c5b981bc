// Names drawn with a real backslash. The Japanese face the forms use (IPAGothic) draws U+005C
// as a yen sign, as the Japanese code pages once had it, so a name holding a backslash
// ("back\slash.jpg", a name a Linux disk takes) would read as another name. These draw each
// backslash with a face whose U+005C is a backslash, centred in the advance the text's own font
// gives it: every measure of the text (widths, fitting, wrapping, centring) stays that of its
// font, and the text itself (what is copied, what a rename box maps back) stays as it is.
#pragma once

#include <QLabel>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

class QPaintDevice;
class QPainter;
class QSyntaxHighlighter;
class QTextDocument;
class QTextLayout;

namespace kvtext {

// Whether the face draws U+005C as a backslash: its outline fills the upper left and lower right
// corners of its box and leaves the other two (a yen sign fills both upper ones).
bool IsBackslashGlyph(const QRawFont& face);
// Whether text in `font` on `device` (nullptr: the screen) has its backslashes drawn apart.
bool NeedsBackslashFace(const QFont& font, const QPaintDevice* device = nullptr);
// The installed family whose U+005C is a backslash, in the order of the faces Linux desktops
// ship; empty when none has one (then backslashes are drawn as the font draws them).
QString BackslashFamily();

// As QPainter::drawText(at, text) in the painter's font and pen; returns how many backslashes
// it drew from the backslash face (0 where the font draws them itself).
int DrawLine(QPainter& p, QPointF at, const QString& text);
// As QPainter::drawText(rect, flags, text) for one or more lines (Qt::TextWordWrap wraps),
// aligned by the flags' alignment; returns how many backslashes it drew from the backslash face.
int DrawInRect(QPainter& p, const QRectF& rect, int flags, const QString& text);

// A text box's document draws its backslashes with the backslash face (an edit box's text stays
// as typed). The highlighter belongs to the document.
QSyntaxHighlighter* ShowBackslashes(QTextDocument* document);

// A label of a name or a path: its plain text drawn as QLabel draws it, a backslash as one.
class NameLabel : public QLabel {
public:
    using QLabel::QLabel;
    // How many backslashes the last paint drew from the backslash face (tests).
    int LastBackslashes() const { return lastBackslashes_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lastBackslashes_ = 0;
};

} // namespace kvtext
