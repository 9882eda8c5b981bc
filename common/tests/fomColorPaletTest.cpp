/*
 * Runs the colour dialog through scripts and compares its boxes, pictures and return value with
 * expected ones; the last two tests cover font and number helpers of FormCommon. Run hands a
 * script to WhenShown before calling View, the script works on the open form and ends it, and
 * View's result goes back to the test. Colours travel as one integer with red in the low byte and
 * blue in the third, so 255 is pure red and 0xFF0000 pure blue. Mouse events go straight to the
 * picture boxes.
 */
#include "fomColorPalet.h"

#include "ColorModel.h"
#include "FormCommon.h"
#include "FormTestSupport.h"
#include "LibraryBinding.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <functional>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

// A mouse event at (x, y) of the picture box's inside.
void Mouse(PaletPicture* w, QEvent::Type type, int x, int y, Qt::MouseButtons held)
{
    // Qt reports a move with no button of its own; a drag is known only by the buttons held, which
    // come in separately.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // Skips the box's border, so that (0, 0) is the first pixel of the image and not of the frame.
    const QPointF at = QPointF(x, y) + w->contentsRect().topLeft();
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The release passes no held button, since Qt's held set describes the state after the event.
void Click(PaletPicture* w, int x, int y)
{
    Mouse(w, QEvent::MouseButtonPress, x, y, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, x, y, Qt::NoButton);
}

// The six boxes: hue, saturation, value, red, green, blue.
std::vector<QString> Texts(const fomColorPalet& f)
{
    return {f.txtHSV[0]->text(), f.txtHSV[1]->text(), f.txtHSV[2]->text(),
            f.txtRGB[0]->text(), f.txtRGB[1]->text(), f.txtRGB[2]->text()};
}

std::vector<QString> L(std::initializer_list<const char*> texts)
{
    std::vector<QString> v;
    for (const char* t : texts) v.push_back(QString::fromLatin1(t));
    return v;
}

class ColorPaletTest : public ::testing::Test {
protected:
    // The script has to be registered first, because View returns only after the script has ended
    // the dialog. Capturing it by reference is enough, as it outlives that call.
    int32_t Run(int32_t c, const std::function<void(fomColorPalet&)>& script)
    {
        formtest::WhenShown(&form_, [&] { script(form_); });
        return form_.View(c);
    }
    // Shared by successive Run calls within one test, which lets a test see whether an earlier
    // pick leaks into the next call. The next test gets a new fixture and a new form.
    fomColorPalet form_;
};

TEST_F(ColorPaletTest, CaptionsAndPureRed)
{
    const int32_t r = Run(255, [](fomColorPalet& f) {
        EXPECT_EQ(f.windowTitle(), U("カラーパレット"));
        EXPECT_EQ(f.Label4->text(), U("色相(&H)："));
        EXPECT_EQ(f.Label5->text(), U("彩度(&S)："));
        EXPECT_EQ(f.Label6->text(), U("明度(&V)："));
        EXPECT_EQ(f.Label1->text(), U("赤(&R)："));
        EXPECT_EQ(f.Label2->text(), U("緑(&G)："));
        EXPECT_EQ(f.Label3->text(), U("青(&B)："));
        EXPECT_EQ(f.Label8->text(), U("°"));
        EXPECT_EQ(f.Label9->text(), U("％"));
        EXPECT_EQ(f.Label10->text(), U("％"));
        EXPECT_EQ(f.Label7->text(), U("選択色"));
        EXPECT_EQ(f.cmdOK->text(), U("OK"));
        EXPECT_EQ(f.cmdCancel->text(), U("キャンセル"));
        // At 15 twips to the pixel, 3630 / 15 = 242 and 2895 / 15 = 193.
        EXPECT_EQ(f.size(), QSize(242, 193)); // 3630 × 2895 twips
        EXPECT_EQ(f.picColorPalet->geometry(), QRect(8, 8, 201, 65));
        EXPECT_EQ(f.picColorPalet->Image().size(), QSize(197, 61)); // inside its border
        EXPECT_EQ(Texts(f), L({"0", "100", "100", "255", "0", "0"}));
        EXPECT_EQ(f.picSample->Image().pixelColor(20, 20), QColor(255, 0, 0));
        formtest::SaveShot(&f, "fomColorPalet");
        f.cmdOK->click();
    });
    EXPECT_EQ(r, 255);
}

TEST_F(ColorPaletTest, CancelAndCloseBoxGiveMinusOne)
{
    const std::function<void(fomColorPalet&)> ends[] = {
        [](fomColorPalet& f) { f.cmdCancel->click(); },
        [](fomColorPalet& f) { f.close(); },
    };
    // The click moves the pick away from the given colour first, so -1 shows that a changed pick
    // is dropped too.
    for (const auto& end : ends) {
        const int32_t r = Run(0x123456, [&](fomColorPalet& f) {
            Click(f.picColorPalet, 30, 30);
            end(f);
        });
        EXPECT_EQ(r, -1);
    }
    // The next call starts from the colour it is given, not from the last pick.
    const int32_t r = Run(0x00FF00, [](fomColorPalet& f) {
        EXPECT_EQ(Texts(f), L({"120", "100", "100", "0", "255", "0"}));
        f.cmdOK->click();
    });
    EXPECT_EQ(r, 0x00FF00);
}

// Hue is accepted from 0 to 360, saturation up to 100. A number outside leaves the colour, the
// other boxes and the typed text as they are, so the rejected 400 still shows beside the old
// green.
TEST_F(ColorPaletTest, TypedHueSaturationAndValue)
{
    const int32_t r = Run(0x00FF00, [](fomColorPalet& f) { // green: hue 120
        f.txtHSV[0]->setText("400");
        EXPECT_EQ(Texts(f), L({"400", "100", "100", "0", "255", "0"})); // ignored, text kept
        // Back to a valid hue before the saturation goes wrong, so that one box at a time is out
        // of range.
        f.txtHSV[0]->setText("120");
        f.txtHSV[1]->setText("101");
        EXPECT_EQ(Texts(f), L({"120", "101", "100", "0", "255", "0"}));
        f.txtHSV[1]->setText("100");
        f.txtHSV[0]->setText("-1");
        EXPECT_EQ(Texts(f), L({"-1", "100", "100", "0", "255", "0"}));
        f.txtHSV[0]->setText("360"); // the colour of hue 0; the typed text stays
        EXPECT_EQ(Texts(f), L({"360", "100", "100", "255", "0", "0"}));
        // Half of 255 is 127.5, and the channel comes out as 127: the fraction is dropped, not
        // rounded.
        f.txtHSV[2]->setText("50");
        EXPECT_EQ(Texts(f), L({"360", "100", "50", "127", "0", "0"}));
        f.cmdOK->click();
    });
    EXPECT_EQ(r, 127);
}

// A channel takes a number from 0 to 255, with blanks around it allowed. Other text, the empty one
// included, changes neither hue, saturation nor the sample.
TEST_F(ColorPaletTest, TypedChannels)
{
    const int32_t r = Run(255, [](fomColorPalet& f) {
        for (const char* bad : {"abc", "", "256", "-1", "1x"}) {
            f.txtRGB[0]->setText(QString::fromLatin1(bad));
            EXPECT_EQ(f.txtHSV[0]->text(), "0") << bad;
            EXPECT_EQ(f.txtHSV[1]->text(), "100") << bad;
            EXPECT_EQ(f.picSample->Image().pixelColor(5, 5), QColor(255, 0, 0)) << bad;
        }
        // 254.6 becomes 255, so red stays full while its box keeps the text as typed. Cutting the
        // fraction off would leave 254 in the low byte of the result.
        f.txtRGB[0]->setText(" 254.6 "); // taken to the nearest whole number
        EXPECT_EQ(Texts(f), L({"0", "100", "100", " 254.6 ", "0", "0"}));
        f.txtRGB[2]->setText("255");
        EXPECT_EQ(f.txtHSV[0]->text(), "300");
        f.cmdOK->click();
    });
    EXPECT_EQ(r, 255 * 65536 + 255);
}

// The field runs hue from left to right and saturation from full at the top to none at the bottom;
// the strip runs value from 100 at the top to black at the bottom.
TEST_F(ColorPaletTest, FieldAndStrip)
{
    const int32_t r = Run(0xFF0000, [](fomColorPalet& f) { // blue: the marker stays off the corners
        QImage& field = f.picColorPalet->Image();
        const int h = field.height();
        EXPECT_EQ(field.pixelColor(0, 0), QColor(255, 0, 0));          // hue 0, full saturation
        EXPECT_EQ(field.pixelColor(100, h - 1), QColor(255, 255, 255)); // saturation 0 at value 1
        QImage& strip = f.picTonePalet->Image();
        EXPECT_EQ(strip.pixelColor(8, strip.height() - 1), QColor(0, 0, 0));

        Click(f.picColorPalet, 0, 0);
        EXPECT_EQ(Texts(f), L({"0", "100", "100", "255", "0", "0"}));
        Click(f.picTonePalet, 5, h / 2); // value about a half
        // Kept as text and compared later, so the test does not depend on which exact value the
        // middle of the strip gives.
        const QString half = f.txtRGB[0]->text();
        Click(f.picColorPalet, 120, h - 1); // the bottom row: a grey of that value
        EXPECT_EQ(f.txtHSV[1]->text(), "0");
        EXPECT_EQ(f.txtRGB[0]->text(), half);
        EXPECT_EQ(f.txtRGB[1]->text(), half);
        EXPECT_EQ(f.txtRGB[2]->text(), half);
        Click(f.picTonePalet, 5, -20); // clamped to the top: value 100
        EXPECT_EQ(f.txtHSV[2]->text(), "100");
        formtest::SaveShot(&f, "fomColorPalet-grey");
        f.cmdOK->click();
    });
    // Saturation is still 0 from the bottom row, so raising the value to 100 makes white.
    EXPECT_EQ(r, 0xFFFFFF);
}

// While the button is held, positions outside the box count as the nearest pixel inside it. The
// starting grey sets the value to 128 / 255, which dragging in the field must not change.
TEST_F(ColorPaletTest, DragOutsideTheFieldClamps)
{
    Run(0x808080, [](fomColorPalet& f) {
        PaletPicture* p = f.picColorPalet;
        Mouse(p, QEvent::MouseButtonPress, 50, 30, Qt::LeftButton);
        Mouse(p, QEvent::MouseMove, -40, -40, Qt::LeftButton); // top-left corner
        EXPECT_EQ(f.txtHSV[0]->text(), "0");
        EXPECT_EQ(f.txtHSV[1]->text(), "100");
        Mouse(p, QEvent::MouseMove, 5000, 5000, Qt::LeftButton); // bottom-right: saturation 0
        EXPECT_EQ(f.txtHSV[1]->text(), "0");
        Mouse(p, QEvent::MouseMove, 5000, -5, Qt::LeftButton); // right edge: the last column's hue
        int32_t r, g, b;
        const int w = p->Image().width();
        // The last column is w - 1, so its hue stays short of 360: with w = 197 it is 196 × 360 /
        // 197, about 358.2. The expected channels come from the library's own conversion, at the
        // unrounded value 128 / 255.
        KAVREL(HSVtoRGB)((w - 1) * 360.0 / w, 1, 128 / 255.0, &r, &g, &b);
        EXPECT_EQ(f.txtRGB[0]->text(), QString::number(r));
        EXPECT_EQ(f.txtRGB[1]->text(), QString::number(g));
        EXPECT_EQ(f.txtRGB[2]->text(), QString::number(b));
        Mouse(p, QEvent::MouseButtonRelease, 5000, -5, Qt::NoButton);
        const auto before = Texts(f);
        Mouse(p, QEvent::MouseMove, 10, 10, Qt::NoButton); // no button held: nothing happens
        EXPECT_EQ(Texts(f), before);
        f.cmdCancel->click();
    });
}

// family() gives the name asked for, QFontInfo the face really used, so this test needs IPAGothic
// installed and matched to the Japanese name.
TEST(FormCommon, GothicFaceIsIpaGothic)
{
    const QFont f = kvform::GothicFont(9);
    EXPECT_EQ(f.family(), QString::fromUtf8("ＭＳ ゴシック"));
    EXPECT_EQ(QFontInfo(f).family(), "IPAGothic");
    EXPECT_EQ(f.pointSizeF(), 9.0);
}

// Blanks around a number, a sign, a bare point on one side and an exponent are accepted. Text left
// over after the number, full-width digits and a value too large for a double give no result.
TEST(FormCommon, NumericValue)
{
    struct Case {
        const char* text;
        bool numeric;
        double value;
    };
    const Case cases[] = {
        {"12", true, 12},      {" 12.5 ", true, 12.5}, {"-3", true, -3},  {"+4", true, 4},
        {".5", true, 0.5},     {"5.", true, 5},        {"1e3", true, 1000}, {"1E-1", true, 0.1},
        {"", false, 0},        {" ", false, 0},        {"abc", false, 0}, {"1x", false, 0},
        {"1.2.3", false, 0},   {".", false, 0},        {"+-1", false, 0}, {"1e", false, 0},
        {"1e999", false, 0},   {"１２", false, 0},
    };
    for (const auto& c : cases) {
        const auto v = kvform::NumericValue(c.text);
        EXPECT_EQ(v.has_value(), c.numeric) << c.text;
        if (v && c.numeric) {
            EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
        }
    }
    // Halves go to the even neighbour: 12.5 gives 12 but 13.5 gives 14. 3e9 exceeds the 32-bit
    // limit of 2147483647 and yields nothing.
    EXPECT_EQ(kvform::WholeNumber(12.5), 12);
    EXPECT_EQ(kvform::WholeNumber(13.5), 14);
    EXPECT_EQ(kvform::WholeNumber(-0.5), 0);
    EXPECT_EQ(kvform::WholeNumber(3e9), std::nullopt);
}

} // namespace
