/*
 * Lets a colour be chosen with the mouse or by typing. PaletPicture turns mouse events into
 * callbacks; the dialog turns these, or the typed text, into the red, green and blue members and
 * calls RepaintPalet, which derives hue, saturation and value again and redraws boxes and
 * pictures. View must put the three bytes in place first, and packs them into one number after OK.
 * updating_ keeps text that the dialog sets itself from being taken for typing.
 */
#include "fomColorPalet.h"

#include "ColorModel.h"
#include "FormCommon.h"
#include "LibraryBinding.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

using kvform::Px;

// ---------------------------------------------------------------- PaletPicture

PaletPicture::PaletPicture(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

void PaletPicture::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.drawImage(contentsRect().topLeft(), image_);
}

// Fits first, so the caller gets the box's present size even if no resize event has come yet.
// Drawing through the reference changes what the next paint shows.
QImage& PaletPicture::Image()
{
    Fit();
    return image_;
}

void PaletPicture::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    Fit();
}

// The backing picture follows the box's size (a hidden box learns its size before it shows).
void PaletPicture::Fit()
{
    const QSize inside = contentsRect().size();
    if (image_.size() == inside) return;
    // The old picture is copied to the top left of a white one, and what no longer fits is cut
    // off. The painter is ended before the picture it works on is handed over.
    QImage next(inside, QImage::Format_BGR888);
    next.fill(Qt::white);
    QPainter p(&next);
    p.drawImage(0, 0, image_);
    p.end();
    image_ = next;
}

namespace {
// The mouse position in the pixels of the box's inside.
QPoint Inside(const QFrame* box, const QMouseEvent* e)
{
    // A point on the border or beyond it gives values outside the picture, negative ones at the
    // left and top; the pick methods clamp them.
    return e->position().toPoint() - box->contentsRect().topLeft();
}
} // namespace

void PaletPicture::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = Inside(this, e);
    if (MouseDown) MouseDown(true, p.x(), p.y());
}

void PaletPicture::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = Inside(this, e);
    if (MouseMove) MouseMove(e->buttons() != Qt::NoButton, p.x(), p.y());
}

void PaletPicture::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint p = Inside(this, e);
    if (MouseUp) MouseUp(false, p.x(), p.y());
}

// ---------------------------------------------------------------- fomColorPalet

namespace {

QLabel* Label(QWidget* parent, const char* caption, int x, int y, int w, int h, QWidget* buddy = nullptr)
{
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setGeometry(Px(x), Px(y), Px(w), Px(h));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (buddy) l->setBuddy(buddy);
    return l;
}

QLineEdit* TextBox(QWidget* parent, int x, int y)
{
    auto* t = new QLineEdit(parent);
    t->setGeometry(Px(x), Px(y), Px(495), Px(270));
    t->setAlignment(Qt::AlignRight);
    t->setTextMargins(0, 0, 0, 0);
    return t;
}

// A filled rectangle between two corners, both included, as the picture box draws one.
void Box(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c)
{
    p.fillRect(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))), c);
}

int32_t CLng(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

QString Whole(double v) { return QString::number(static_cast<long long>(std::nearbyint(v))); }

} // namespace

fomColorPalet::fomColorPalet(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QString::fromUtf8("カラーパレット"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFont(kvform::GothicFont(9));
    setFixedSize(Px(3630), Px(2895));

    picColorPalet = new PaletPicture(this);
    picColorPalet->setGeometry(Px(120), Px(120), Px(3015), Px(975));
    picTonePalet = new PaletPicture(this);
    picTonePalet->setGeometry(Px(3240), Px(120), Px(255), Px(975));
    picSample = new PaletPicture(this);
    picSample->setGeometry(Px(120), Px(1200), Px(615), Px(615));
    Label7 = Label(this, "選択色", 120, 1920, 615, 255);
    Label7->setAlignment(Qt::AlignCenter);

    const int rows[3] = {1200, 1560, 1920};
    const char* hsv[3] = {"色相(&H)：", "彩度(&S)：", "明度(&V)："};
    const char* units[3] = {"°", "％", "％"};
    const char* rgb[3] = {"赤(&R)：", "緑(&G)：", "青(&B)："};
    QLabel** hsvLabels[3] = {&Label4, &Label5, &Label6};
    QLabel** unitLabels[3] = {&Label8, &Label9, &Label10};
    QLabel** rgbLabels[3] = {&Label1, &Label2, &Label3};
    for (int i = 0; i < 3; ++i) {
        txtHSV[i] = TextBox(this, 1560, rows[i]);
        *hsvLabels[i] = Label(this, hsv[i], 720, rows[i], 1560 - 720, 270, txtHSV[i]);
        *unitLabels[i] = Label(this, units[i], 2160, rows[i], 240, 270);
        txtRGB[i] = TextBox(this, 3000, rows[i]);
        *rgbLabels[i] = Label(this, rgb[i], 2400, rows[i], 3000 - 2400, 270, txtRGB[i]);
        connect(txtHSV[i], &QLineEdit::textChanged, this, [this] { txtHSV_Change(); });
        connect(txtRGB[i], &QLineEdit::textChanged, this, [this] { txtRGB_Change(); });
    }
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setGeometry(Px(600), Px(2400), Px(1095), Px(375));
    cmdCancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
    cmdCancel->setGeometry(Px(2040), Px(2400), Px(1095), Px(375));
    // With auto-default off on both and no default button set, Enter in a text box does not close
    // the dialog while a value is being typed.
    cmdOK->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        result_ = 0;
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // A release picks again at the place where the button came up, so the final colour does not
    // depend on the last move event.
    picColorPalet->MouseDown = picColorPalet->MouseUp = [this](bool, int x, int y) { PickHsvPos(x, y); };
    picColorPalet->MouseMove = [this](bool held, int x, int y) {
        if (!held) return;
        PickHsvPos(x, y);
        RefreshPalet();
    };
    picTonePalet->MouseDown = picTonePalet->MouseUp = [this](bool, int, int y) { PickTonePos(y); };
    picTonePalet->MouseMove = [this](bool held, int, int y) {
        if (!held) return;
        PickTonePos(y);
        RefreshPalet();
    };
}

// 33023 is taken apart as red 255, green 128 and blue 0, and put together again as 128 × 256 +
// 255. Three bytes never make a negative number, so -1 cannot be mistaken for a colour.
int32_t fomColorPalet::View(int32_t c)
{
    // Integer divisions, as the caller's colour value is taken apart.
    red_ = c & 255;
    green_ = (c / 256) & 255;
    blue_ = (c / 65536) & 255;
    result_ = -1;
    Form_Load();
    if (parentWidget()) {
        const QPoint mid = parentWidget()->window()->geometry().center();
        move(mid - QPoint(width() / 2, height() / 2));
    }
    exec();
    if (result_ != 0) return -1;
    return blue_ * 65536 + green_ * 256 + red_;
}

void fomColorPalet::Form_Load()
{
    updating_ = 0;
    RepaintPalet(0);
}

// mode tells which group of boxes to leave alone: 1 for hue, saturation and value, 2 for red,
// green and blue, 0 for neither. The group being typed in must not be set, or the rounded text
// would replace the user's and move the cursor.
void fomColorPalet::RepaintPalet(int mode)
{
    KAVREL(RGBtoHSV)(red_, green_, blue_, &hue_, &saturation_, &value_);

    // Without this, the first setText that changes a box would enter its change handler, which
    // would read a mix of new and old boxes and set the colour from it.
    updating_ = -1;
    if (mode != 1) {
        txtHSV[0]->setText(Whole(hue_));
        txtHSV[1]->setText(Whole(saturation_ * 100));
        txtHSV[2]->setText(Whole(value_ * 100));
    }
    if (mode != 2) {
        txtRGB[0]->setText(QString::number(red_));
        txtRGB[1]->setText(QString::number(green_));
        txtRGB[2]->setText(QString::number(blue_));
    }
    updating_ = 0;

    picSample->Image().fill(QColor(red_, green_, blue_));
    picSample->update();

    {
        QImage& img = picColorPalet->Image();
        const int w = img.width(), h = img.height();
        // The palette is painted straight into the image's memory, so the real line length is
        // needed: Qt pads lines to 4 bytes, and 197 pixels of 3 bytes take 592, not 591.
        KavrelBitmap bits{w, h, static_cast<int32_t>(img.bytesPerLine()), img.bits()};
        KAVREL(PaintHsvPalet)(&bits, w, h, value_);
        const int hx = CLng(w * hue_ / 360);
        // The reverse of PickHsvPos, with full saturation in the top row. For h = 101 a saturation
        // of 0.25 gives row 100 - 25 = 75, and picking row 75 gives 25 / 100 again.
        const int vy = CLng((h - 1) - (h - 1) * saturation_);
        QPainter p(&img);
        Box(p, hx - 4, vy - 1, hx - 1, vy + 1, Qt::black);
        Box(p, hx + 1, vy - 1, hx + 4, vy + 1, Qt::black);
        Box(p, hx - 1, vy - 4, hx + 1, vy + 4, Qt::black);
        picColorPalet->update();
    }
    {
        QImage& img = picTonePalet->Image();
        const int w = img.width(), h = img.height();
        KavrelBitmap bits{w, h, static_cast<int32_t>(img.bytesPerLine()), img.bits()};
        KAVREL(PaintTonePalet)(&bits, w, h, hue_, saturation_);
        const int ty = CLng((h - 1) - (h - 1) * value_);
        QPainter p(&img);
        // The dark bar goes first, one pixel right and down, so the red one covers most of it and
        // leaves a shadow.
        Box(p, 1, ty - 1, w - 1, ty + 2, QColor(127, 0, 0));
        Box(p, 0, ty - 2, w - 2, ty + 1, QColor(255, 0, 0));
        picTonePalet->update();
    }
}

// A drag can leave the box, so x and y are held inside it first. The hue stays below 360: with w =
// 200, x = 50 gives 90 and the last column, 199, gives 358.2.
void fomColorPalet::PickHsvPos(int x, int y)
{
    const int w = picColorPalet->Image().width(), h = picColorPalet->Image().height();
    if (x < 0) x = 0;
    if (x >= w) x = w - 1;
    if (y < 0) y = 0;
    if (y >= h) y = h - 1;
    saturation_ = double(h - y - 1) / (h - 1);
    hue_ = x * 360.0 / w;
    KAVREL(HSVtoRGB)(hue_, saturation_, value_, &red_, &green_, &blue_);
    RepaintPalet(0);
}

// Changes the value and keeps hue and saturation as they stand for the conversion; the top row is
// 1, the bottom row 0.
void fomColorPalet::PickTonePos(int y)
{
    const int h = picTonePalet->Image().height();
    if (y < 0) y = 0;
    if (y >= h) y = h - 1;
    value_ = double(h - y - 1) / (h - 1);
    KAVREL(HSVtoRGB)(hue_, saturation_, value_, &red_, &green_, &blue_);
    RepaintPalet(0);
}

void fomColorPalet::RefreshPalet()
{
    // Drawn at once, so that a drag follows the mouse.
    picColorPalet->repaint();
    picTonePalet->repaint();
    picSample->repaint();
    for (auto* t : txtHSV) t->repaint();
    for (auto* t : txtRGB) t->repaint();
}

// The three boxes are checked before a member changes, so an empty or out-of-range box during
// typing leaves the last colour standing.
void fomColorPalet::txtHSV_Change()
{
    if (updating_ == -1) return;
    double v[3];
    const double top[3] = {360, 100, 100};
    for (int i = 0; i < 3; ++i) {
        const auto n = kvform::NumericValue(txtHSV[i]->text().toStdString());
        if (!n || *n < 0 || *n > top[i]) return;
        v[i] = *n;
    }
    hue_ = v[0];
    saturation_ = v[1] / 100;
    value_ = v[2] / 100;
    KAVREL(HSVtoRGB)(hue_, saturation_, value_, &red_, &green_, &blue_);
    RepaintPalet(1);
}

void fomColorPalet::txtRGB_Change()
{
    if (updating_ == -1) return;
    int32_t v[3];
    for (int i = 0; i < 3; ++i) {
        const auto n = kvform::NumericValue(txtRGB[i]->text().toStdString());
        if (!n || *n < 0 || *n > 255) return;
        // The range is tested before rounding: 254.7 becomes 255, while 255.3 is refused.
        v[i] = CLng(*n);
    }
    red_ = v[0];
    green_ = v[1];
    blue_ = v[2];
    RepaintPalet(2);
}
