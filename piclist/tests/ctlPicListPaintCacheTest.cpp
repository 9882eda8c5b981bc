// The name lines drawn from the font's glyph table and the placeholders drawn from their opaque
// runs, each beside the general routine it stands in for: the same pixels, and the table or the
// runs made again when the font or the picture changes. And a pane of names to look at.
#include "PicListTestSupport.h"

#include "FormShots.h"
#include "PicListPaintCache.h"
#include "modHiddenMaskBlt.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <utility>
#include <vector>

using namespace piclist_test;

namespace {

QFont NameFont(int points, const char* family = "IPAGothic")
{
    QFont f{QString::fromLatin1(family)};
    f.setPointSize(points);
    return f;
}

struct Look {
    QColor pen;
    QRgb back;
};

QImage Canvas(QRgb back)
{
    QImage img(420, 40, QImage::Format_RGB32);
    img.fill(back);
    return img;
}

QImage ByTextEngine(const QFont& font, const Look& look, const QString& text)
{
    QImage img = Canvas(look.back);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(look.pen);
    p.drawText(QPoint(3, 25), text);
    return img;
}

QImage ByTable(NameTextPainter& names, const QFont& font, const Look& look, const QString& text)
{
    QImage img = Canvas(look.back);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(look.pen);
    names.Draw(p, font, QPoint(3, 25), text);
    return img;
}

const Look kLooks[] = {{QColor(0, 0, 0), qRgb(255, 255, 255)}, {QColor(255, 255, 255), qRgb(10, 36, 106)},
                       {QColor(128, 128, 128), qRgb(10, 36, 106)}};

TEST(NameTextPainter, DrawsEveryNameLineAsTheTextEngineDoes)
{
    struct Case {
        QString text;
        bool direct; // drawn from the table (the rest go through the text engine)
    };
    // (The backslash aside: the name font draws U+005C as a yen sign, so a name's backslash is
    // drawn apart, below.)
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        if (c != u'\\') ascii += QChar(c);
    const Case cases[] = {
        {QStringLiteral("IMG_000123.jpg"), true},
        {ascii, true},
        {QStringLiteral("summer holiday 2024 (copy) fi ffl AV To.jpeg"), true},
        {QStringLiteral("写真　二〇二四年の夏休みの旅行の記録.jpg"), true},
        {QStringLiteral("京都・金閣寺 (コピー)..."), true},
        {QStringLiteral("がぎぐげご パピプペポ ｶﾞｷﾞ ＡＢＣ１２３"), true},
        {QStringLiteral("café naïve Ærø"), true},
        {QStringLiteral("か\u309Aき\u3099"), false},      // a kana with a combining mark: one glyph for two
        {QStringLiteral("cafe\u0301"), false},            // a combining accent
        {QStringLiteral("שלום.jpg"), false},              // right to left
        {QStringLiteral("\U0001F600 smile.png"), false}, // outside the basic plane
        {QStringLiteral("a\u200Db\u00ADc"), false},       // a joiner and a soft hyphen
        {QStringLiteral("tab\there"), false},
    };
    for (const Case& c : cases) {
        NameTextPainter names;
        for (const Look& look : kLooks) {
            const QFont font = NameFont(9);
            const QImage shaped = ByTextEngine(font, look, c.text);
            ASSERT_EQ(ByTable(names, font, look, c.text), shaped) << c.text.toStdString();
            EXPECT_EQ(names.LastDrawDirect(), c.direct) << c.text.toStdString();
            // Again, from the table now filled.
            EXPECT_EQ(ByTable(names, font, look, c.text), shaped) << c.text.toStdString();
        }
    }
}

// The name font draws U+005C as a yen sign: a name's backslashes are drawn apart, each as a
// backslash in the advance the font gives it, and every other column is drawn as the text engine
// draws it.
TEST(NameTextPainter, ABackslashIsDrawnApartAsABackslash)
{
    const QString text = QStringLiteral("back\\slash\\x.jpg");
    const QFont font = NameFont(9);
    NameTextPainter names;
    for (const Look& look : kLooks) {
        const QImage shaped = ByTextEngine(font, look, text);
        const QImage ours = ByTable(names, font, look, text);
        EXPECT_FALSE(names.LastDrawDirect());
        EXPECT_EQ(names.LastBackslashes(), 2);
        QImage probe = Canvas(look.back);
        const QFontMetricsF fm(font, &probe);
        // The columns of the two backslashes (a pixel of antialiasing either side).
        std::vector<std::pair<int, int>> cells;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == u'\\') {
                const qreal x0 = 3 + fm.horizontalAdvance(text.left(i));
                cells.push_back({static_cast<int>(x0) - 1, static_cast<int>(x0 + fm.horizontalAdvance(u'\\')) + 2});
            }
        bool differs = false;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x) {
                if (ours.pixel(x, y) == shaped.pixel(x, y)) continue;
                differs = true;
                const bool inCell = std::any_of(cells.begin(), cells.end(), [x](auto c) { return x >= c.first && x < c.second; });
                EXPECT_TRUE(inCell) << x << "," << y;
            }
        EXPECT_TRUE(differs);
    }
}

TEST(NameTextPainter, AnotherFontIsReadAgain)
{
    NameTextPainter names;
    const QString text = QStringLiteral("IMG_0001 写真.jpg");
    const Look look = kLooks[0];
    const QFont small = NameFont(9), large = NameFont(14), kerned = NameFont(9, "DejaVu Sans");
    ASSERT_EQ(ByTable(names, small, look, text), ByTextEngine(small, look, text));
    EXPECT_EQ(names.Ascent(small), QFontMetrics(small).ascent());
    ASSERT_NE(ByTextEngine(large, look, text), ByTextEngine(small, look, text));
    // The table of the 9 point font would draw the small glyphs.
    EXPECT_EQ(ByTable(names, large, look, text), ByTextEngine(large, look, text));
    EXPECT_TRUE(names.LastDrawDirect());
    EXPECT_EQ(names.Ascent(large), QFontMetrics(large).ascent());
    // Another resolution of the surface: the same font at another size in pixels.
    const auto onImageOf = [&](int dpi, bool table) {
        QImage img(420, 60, QImage::Format_RGB32);
        img.setDotsPerMeterX(qRound(dpi / 0.0254));
        img.setDotsPerMeterY(qRound(dpi / 0.0254));
        img.fill(look.back);
        QPainter p(&img);
        p.setFont(small);
        p.setPen(look.pen);
        if (table) names.Draw(p, small, QPoint(3, 40), text);
        else p.drawText(QPoint(3, 40), text);
        return img;
    };
    ASSERT_NE(onImageOf(144, false), onImageOf(96, false));
    EXPECT_EQ(onImageOf(144, true), onImageOf(144, false));
    EXPECT_EQ(onImageOf(96, true), onImageOf(96, false));
    // A font with kerning or positioning goes through the text engine.
    const QString pairs = QStringLiteral("AVATAR To Wa");
    EXPECT_EQ(ByTable(names, kerned, look, pairs), ByTextEngine(kerned, look, pairs));
    EXPECT_EQ(ByTable(names, small, look, text), ByTextEngine(small, look, text));
}

// A substitution table: "ccmp" with a ligature of two components (glyphs 10 + 50) and one of
// one (glyph 11), "vert" replacing glyphs 20..25, "liga" replacing 30..31 through an extension.
QByteArray SubstitutionTable()
{
    return QByteArray::fromHex(
        "00010000000a000c00320000000363636d70001476657274001a6c6967610020000000010000000000010001000000010002000300"
        "080034004c00040000000100080001001c0002000a001400010004006400020032000100040065000100010002000a000b00010000"
        "00010008000100060000000200010014001900000007000000010008000100010000000800010006000000020001001e001f0000");
}

TEST(FontSubstitutions, TheGlyphsADefaultSubstitutionMayStartAtAreKeptAside)
{
    struct Case {
        const char* what;
        QByteArray table;
        bool read;
        std::vector<int> aside, free;
    };
    const QByteArray t = SubstitutionTable();
    QByteArray chained = t, offByDefault = t;
    chained[59] = 6;                          // the ligature lookup made a chained context
    offByDefault.replace(14, 4, "vert", 4);   // "ccmp" retagged: its lookup is off by default
    const Case cases[] = {
        {"no table", QByteArray(), true, {}, {10, 11, 50}},
        {"the table", t, true, {11, 30, 31, 50}, {10, 20, 25, 100, 101}},
        {"ccmp off", offByDefault, true, {30, 31}, {10, 11, 50}},
        {"chained context", chained, false, {}, {}},
        {"cut short", t.left(100), false, {}, {}},
        {"header only", t.left(10), false, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<bool> glyphs;
        EXPECT_EQ(ReadDefaultSubstitutionGlyphs(c.table, glyphs), c.read) << c.what;
        ASSERT_EQ(glyphs.size(), 0x10000u) << c.what;
        for (int g : c.aside) EXPECT_TRUE(glyphs[static_cast<size_t>(g)]) << c.what << " " << g;
        for (int g : c.free) EXPECT_FALSE(glyphs[static_cast<size_t>(g)]) << c.what << " " << g;
    }
}

// A 20 x 12 picture: key-coloured pixels at a pattern, the rest in colours (some with alpha bits).
QImage KeyedPicture(QImage::Format format, int seed)
{
    QImage img(20, 12, format);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const bool key = (x * 3 + y * 5 + seed) % 7 < 3 || x == 0 || y == img.height() - 1;
            img.setPixel(x, y, key ? qRgb(0, 0x80, 0x80) : qRgba((x * 13 + seed) % 256, (y * 21) % 256, 200, 90 + x));
        }
    return img;
}

TEST(KeyedStamp, CopiesAsTheKeyedCopyAtEveryEdgeAndFollowsItsPicture)
{
    const int32_t key = 0x808000; // red + green x 256 + blue x 65536
    KeyedStamp stamp;
    QImage source = KeyedPicture(QImage::Format_RGB32, 0);
    const QPoint places[] = {{5, 4}, {-7, 3}, {25, -5}, {33, 20}, {-30, 0}, {0, 40}, {-19, -11}};
    for (const QPoint at : places) {
        QImage expected(40, 30, QImage::Format_RGB32), drawn(40, 30, QImage::Format_RGB32);
        expected.fill(qRgb(250, 240, 230));
        drawn.fill(qRgb(250, 240, 230));
        ColorKeyBlt(expected, at.x(), at.y(), source.width(), source.height(), source, 0, 0, key, 100);
        stamp.Draw(drawn, at.x(), at.y(), source, key);
        EXPECT_EQ(drawn, expected) << at.x() << "," << at.y();
    }
    // The picture changes (drawn on, or another one in its place): the runs are found again.
    const auto same = [&](const QImage& picture, int32_t k) {
        QImage expected(30, 20, QImage::Format_RGB32), drawn(30, 20, QImage::Format_RGB32);
        expected.fill(qRgb(1, 2, 3));
        drawn.fill(qRgb(1, 2, 3));
        ColorKeyBlt(expected, 4, 3, picture.width(), picture.height(), picture, 0, 0, k, 100);
        stamp.Draw(drawn, 4, 3, picture, k);
        return drawn == expected;
    };
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(5, 5, qRgb(0, 0x80, 0x80));
    EXPECT_TRUE(same(source, key));
    EXPECT_TRUE(same(KeyedPicture(QImage::Format_ARGB32, 3), key));
    EXPECT_TRUE(same(source, 0x0000FF)); // another key
    EXPECT_TRUE(same(source, key));
}

class PicListPaintCache : public PicListTest {
protected:
    // The surface's image, read without taking it for drawing.
    const QImage& Shown() const { return std::as_const(*list_->picPicList).Image(); }
};

// Names of every kind on a pane, some selected, one current: the shot to look at.
TEST_F(PicListPaintCache, APaneOfLongJapaneseAndAsciiNamesWithSelectedItems)
{
    Settings.FileNameFlg = true;
    Settings.FileViewFlg = true;
    list_->Refresh();
    const int32_t DID = Folder("names");
    const char* names[] = {"とても長い名前の写真ファイル二〇二四年春の旅行.png", "IMG_000123.jpg",
                           "summer holiday 2024 (copy).jpeg", "京都・金閣寺.png", "がぎぐげご.txt",
                           "か\u309Aき\u3099.txt", "café naïve.txt", "ＡＢＣ１２３.txt", "a.txt",
                           "写真　二〇二四年の夏休みの旅行の記録.jpg", "DSC_0042_final_version.jpeg", "שלום.txt"};
    for (const char* n : names) x_.Put(std::string("names\\") + n, "x");
    Size(6 * 101, 3 * 130);
    list_->AddDir(DID);
    ASSERT_EQ(list_->ItemCount, 12);
    list_->CrntIdx = 3;
    for (int32_t i : {0, 2, 3, 5, 9}) list_->SetSel(list_->Item(i).FID, true);
    list_->show();
    list_->picPicList->setFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(list_->picPicList, &in);
    const QImage shot = list_->grab().toImage();
    ASSERT_TRUE(shot.save(FormShotPath("piclist-names")));
    // The selection's colour and the names' text colour are both on it.
    const uint32_t c = platform::GetSysColor(13);
    const QRgb selection = qRgb(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF));
    bool highlight = false;
    for (int y = 0; y < shot.height() && !highlight; ++y)
        for (int x = 0; x < shot.width() && !highlight; ++x)
            highlight = shot.pixel(x, y) == selection;
    EXPECT_TRUE(highlight);
}

// Whether every pixel of the surface is of one colour.
bool AllOf(const QImage& surface, QRgb color)
{
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if ((surface.pixel(x, y) & 0xFFFFFFu) != (color & 0xFFFFFFu)) return false;
    return true;
}

TEST_F(PicListPaintCache, AClearSurfaceIsClearedAgainOnceDrawnOnOrInAnotherWindowColour)
{
    Settings.FileNameFlg = true;
    list_->Refresh();
    const int32_t DID = Folder("few");
    for (const char* n : {"a.png", "b.png", "c.png"}) x_.Put(std::string("few\\") + n, "x");
    const QRgb window = list_->palette().color(QPalette::Active, QPalette::Base).rgb();
    list_->DelAll();
    ASSERT_TRUE(AllOf(Shown(), window));
    list_->AddDir(DID);
    ASSERT_EQ(list_->ItemCount, 3);
    EXPECT_FALSE(AllOf(Shown(), window));
    list_->DelAll();
    EXPECT_TRUE(AllOf(Shown(), window));
    list_->ListReView(true);
    EXPECT_TRUE(AllOf(Shown(), window));
    // Anyone who takes the image to draw on it leaves it to be cleared again.
    list_->picPicList->Image().setPixel(7, 9, qRgb(1, 2, 3));
    list_->ListReView(true);
    EXPECT_TRUE(AllOf(Shown(), window));
    // The window colour changes: the next repaint clears in the new one.
    const QPalette saved = QGuiApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::Active, QPalette::Base, QColor(200, 220, 240));
    QApplication::setPalette(changed);
    list_->ListReView(true);
    const bool inNewColour = AllOf(Shown(), qRgb(200, 220, 240));
    QApplication::setPalette(saved);
    EXPECT_TRUE(inNewColour);
    list_->ListReView(true);
    EXPECT_TRUE(AllOf(Shown(), window));
}

} // namespace
