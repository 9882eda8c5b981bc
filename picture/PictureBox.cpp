/*
 * Keeps a widget's drawing in a persistent image, which paintEvent only copies to the screen. A
 * new picture, colour or ratio goes through Redraw, which sizes the image, fills it and lays the
 * picture on top, so anything else drawn is lost. A change of size goes through SyncCanvas, which
 * carries the drawing over to the new image.
 */
#include "PictureBox.h"

#include "SystemColors.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {
// The window background, as a new box gets it.
constexpr int32_t kButtonFace = static_cast<int32_t>(0x8000000Fu);
} // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent), backColor_(kButtonFace)
{
    canvas_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    canvas_.fill(Background());
}

QColor PictureBox::Background() const
{
    const uint32_t c = platform::ResolveColor(backColor_);
    // Red is the low byte: 0x00808000 gives red 0, green 128, blue 128.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

void PictureBox::Redraw()
{
    SyncCanvas();
    canvas_.fill(Background());
    if (!picture_.isNull()) {
        QPainter p(&canvas_);
        p.drawImage(0, 0, picture_);
    }
    update();
}

void PictureBox::SetPicture(const QImage& picture)
{
    picture_ = picture;
    // Sized in box pixels: a picture 64 pixels wide with ratio 2 makes the box 32 wide.
    if (autoSize_ && !picture_.isNull()) resize(picture_.deviceIndependentSize().toSize());
    Redraw();
}

void PictureBox::SetBackColor(int32_t color)
{
    backColor_ = color;
    Redraw();
}

void PictureBox::SetAutoSize(bool on)
{
    autoSize_ = on;
    if (autoSize_ && !picture_.isNull()) resize(picture_.deviceIndependentSize().toSize());
}

void PictureBox::Move(int32_t left, int32_t top, int32_t w, int32_t h)
{
    setGeometry(left, top, std::max(0, w), std::max(0, h));
    SyncCanvas();
}

void PictureBox::Cls() { Redraw(); }

void PictureBox::SetPixelRatio(double ratio)
{
    // Negated so that NaN, too, falls back to 1.
    if (!(ratio >= 1) || ratio > 16) ratio = 1;
    if (ratio == pixelRatio_) return;
    pixelRatio_ = ratio;
    canvas_ = QImage();
    Redraw();
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, canvas_);
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    SyncCanvas();
    QWidget::resizeEvent(event);
}

void PictureBox::SyncCanvas() const
{
    const qreal ratio = CanvasRatio();
    QSize want(std::max(1, width()), std::max(1, height()));
    // Rounded up to cover the box: 101 pixels at ratio 1.5 give 152.
    if (ratio != 1.0)
        want = QSize(static_cast<int>(std::ceil(want.width() * ratio)), static_cast<int>(std::ceil(want.height() * ratio)));
    if (canvas_.size() == want && canvas_.devicePixelRatio() == ratio) return;
    // What was drawn stays where it was; new area shows the background.
    QImage grown(want, QImage::Format_RGB32);
    // Set before painting, so the painter below places the old drawing in box pixels.
    grown.setDevicePixelRatio(ratio);
    grown.fill(Background());
    {
        QPainter p(&grown);
        p.drawImage(0, 0, canvas_);
    }
    canvas_ = grown;
}

QImage PictureBox::Image() const
{
    SyncCanvas();
    return canvas_;
}

// A later resize or ratio change replaces this image, so end painters on it first.
QImage& PictureBox::Canvas()
{
    SyncCanvas();
    return canvas_;
}
