// Names drawn with a real backslash where the forms' Japanese face draws U+005C as a yen sign.
#include "BackslashText.h"
#include "FormCommon.h"
#include "FormShots.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

QFont Gothic(int px)
{
    QFont f = kvform::GothicFont(9);
    f.setPixelSize(px);
    return f;
}

QImage Blank(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

// The ink (dark pixels) of a picture in the columns [x0, x1): the mean column of its top third
// and of its bottom third. A backslash leans: its top lies left of its bottom; a yen sign's stem
// and arms stand straight.
struct Ink {
    double topX = 0, bottomX = 0;
    int total = 0;
};
Ink InkIn(const QImage& img, int x0, int x1)
{
    int top = img.height(), bottom = -1;
    const auto dark = [&](int x, int y) { return qGray(img.pixel(x, y)) < 128; };
    for (int y = 0; y < img.height(); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, img.width()); ++x)
            if (dark(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
    Ink ink;
    if (bottom < top) return ink;
    const int third = (bottom - top + 1) / 3;
    double topSum = 0, bottomSum = 0;
    int topCount = 0, bottomCount = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, img.width()); ++x) {
            if (!dark(x, y)) continue;
            ++ink.total;
            if (y < top + third) topSum += x, ++topCount;
            if (y > bottom - third) bottomSum += x, ++bottomCount;
        }
    ink.topX = topCount ? topSum / topCount : 0;
    ink.bottomX = bottomCount ? bottomSum / bottomCount : 0;
    return ink;
}

// The first column where two pictures differ, and one past the last; {0, 0} when the same.
std::pair<int, int> DifferingColumns(const QImage& a, const QImage& b)
{
    int first = a.width(), last = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) first = std::min(first, x), last = std::max(last, x);
    return last < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

} // namespace

TEST(BackslashText, TheFormsFaceDrawsAYenAndABackslashFaceIsFound)
{
    ASSERT_FALSE(kvtext::BackslashFamily().isEmpty());
    EXPECT_TRUE(kvtext::IsBackslashGlyph(QRawFont::fromFont(QFont(kvtext::BackslashFamily()))));
    for (int px : {9, 12, 16, 24, 48}) {
        SCOPED_TRACE(px);
        EXPECT_FALSE(kvtext::IsBackslashGlyph(QRawFont::fromFont(Gothic(px))));
        EXPECT_TRUE(kvtext::NeedsBackslashFace(Gothic(px)));
        QFont latin(kvtext::BackslashFamily());
        latin.setPixelSize(px);
        EXPECT_FALSE(kvtext::NeedsBackslashFace(latin));
    }
}

// Drawn apart, the backslash sits in the advance its font gives it: only its own columns
// change, and there the ink runs from the upper left (a yen sign's arms fill both upper corners).
TEST(BackslashText, ALineDrawsTheBackslashInItsOwnAdvanceAndNothingElseChanges)
{
    for (int px : {12, 16, 32}) {
        SCOPED_TRACE(px);
        const QFont font = Gothic(px);
        const QString text = QStringLiteral("ab\\cd");
        QImage ours = Blank(8 * px, 2 * px), theirs = ours;
        int drawn = 0;
        {
            QPainter p(&ours);
            p.setFont(font);
            p.setPen(Qt::black);
            drawn = kvtext::DrawLine(p, QPointF(4, 1.5 * px), text);
        }
        {
            QPainter p(&theirs);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPointF(4, 1.5 * px), text);
        }
        EXPECT_EQ(drawn, 1);
        const QFontMetricsF fm(font, &ours);
        const qreal x0 = 4 + fm.horizontalAdvance(QStringLiteral("ab")), x1 = x0 + fm.horizontalAdvance(u'\\');
        const auto [first, last] = DifferingColumns(ours, theirs);
        EXPECT_GE(first, static_cast<int>(x0) - 1);
        EXPECT_LE(last, static_cast<int>(x1) + 2);
        const Ink backslash = InkIn(ours, static_cast<int>(x0), static_cast<int>(x1));
        const Ink yen = InkIn(theirs, static_cast<int>(x0), static_cast<int>(x1));
        ASSERT_GT(backslash.total, 0);
        EXPECT_LT(backslash.topX, backslash.bottomX - px / 8.0);
        EXPECT_NEAR(yen.topX, yen.bottomX, px / 8.0);
        ours.save(FormShotPath("backslash-line-" + std::to_string(px)));
    }
    // A line without a backslash, or in a face with a real one, is drawn as drawText draws it.
    for (const auto& [family, text] : {std::pair{QString(), QStringLiteral("abc.jpg")},
                                       std::pair{kvtext::BackslashFamily(), QStringLiteral("a\\b.jpg")}}) {
        QFont font = family.isEmpty() ? Gothic(16) : QFont(family);
        font.setPixelSize(16);
        QImage ours = Blank(160, 32), theirs = ours;
        QPainter p(&ours), q(&theirs);
        p.setFont(font), q.setFont(font);
        EXPECT_EQ(kvtext::DrawLine(p, QPointF(2, 20), text), 0);
        q.drawText(QPointF(2, 20), text);
        p.end(), q.end();
        EXPECT_EQ(ours, theirs) << text.toStdString();
    }
}

// A name's label is drawn as a label draws it, its backslash as one; its text stays as it is.
TEST(BackslashText, ANameLabelDrawsItsBackslashAsOneAndKeepsItsText)
{
    const struct {
        QString text;
        int backslashes;
    } cases[] = {{QStringLiteral("back\\slash.jpg"), 1}, {QStringLiteral("plain.jpg"), 0}, {QStringLiteral("\\\\x\\"), 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QWidget host;
        host.setFont(kvform::GothicFont(9));
        auto* ours = new kvtext::NameLabel(c.text, &host);
        auto* theirs = new QLabel(c.text, &host);
        for (QLabel* l : {static_cast<QLabel*>(ours), theirs}) {
            l->setTextFormat(Qt::PlainText);
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            l->resize(200, 20);
        }
        const QImage a = ours->grab().toImage(), b = theirs->grab().toImage();
        EXPECT_EQ(ours->LastBackslashes(), c.backslashes);
        EXPECT_EQ(ours->text(), c.text);
        if (c.backslashes == 0) {
            EXPECT_EQ(a, b);
            continue;
        }
        EXPECT_NE(a, b);
        // The label's text starts where QLabel starts it: the first character is the same.
        const QFontMetrics fm(ours->font());
        const auto [first, last] = DifferingColumns(a, b);
        (void)last;
        const int textLeft = ours->contentsRect().left() + fm.horizontalAdvance(u'x') / 2;
        EXPECT_GE(first, textLeft + fm.horizontalAdvance(c.text.left(c.text.indexOf(u'\\'))) - 1);
        if (c.backslashes == 1) a.save(FormShotPath("backslash-label"));
    }
}

// A text box of a name draws its backslashes with the backslash face; its text stays as typed.
TEST(BackslashText, ATextBoxDrawsItsBackslashesWithTheBackslashFace)
{
    QPlainTextEdit box;
    box.setFont(kvform::GothicFont(9));
    kvtext::ShowBackslashes(box.document());
    box.setPlainText(QStringLiteral("a\\b\\c"));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("a\\b\\c"));
    const QTextBlock block = box.document()->firstBlock();
    std::vector<int> starts;
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        EXPECT_EQ(r.length, 1);
        EXPECT_EQ(r.format.fontFamilies().toStringList(), QStringList{kvtext::BackslashFamily()});
        starts.push_back(r.start);
    }
    EXPECT_EQ(starts, (std::vector<int>{1, 3}));
    // A face with a real backslash is left alone.
    QPlainTextEdit latin;
    QFont f(kvtext::BackslashFamily());
    f.setPointSize(9);
    latin.setFont(f);
    kvtext::ShowBackslashes(latin.document());
    latin.setPlainText(QStringLiteral("a\\b"));
    EXPECT_TRUE(latin.document()->firstBlock().layout()->formats().isEmpty());
}
