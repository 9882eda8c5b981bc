/*
 * Turns a stored user scale into pixel factors and a transform, worked out anew at each call.
 */
#include "PrnPreviewBox.h"

#include <algorithm>

PrnPreviewBox::PrnPreviewBox(QWidget* parent) : PictureBox(parent)
{
    // At least 1, because the scale is later a divisor.
    scaleWidth_ = std::max(1, width());
    scaleHeight_ = std::max(1, height());
}

void PrnPreviewBox::SetScale(double left, double top, double width, double height)
{
    scaleLeft_ = left;
    scaleTop_ = top;
    if (width != 0) scaleWidth_ = width;
    if (height != 0) scaleHeight_ = height;
}

double PrnPreviewBox::PixelsPerUnitX() const { return ScaleWidth() / scaleWidth_; }
double PrnPreviewBox::PixelsPerUnitY() const { return ScaleHeight() / scaleHeight_; }

QTransform PrnPreviewBox::UnitsToPixels() const
{
    const double sx = PixelsPerUnitX(), sy = PixelsPerUnitY();
    // Offsets are in pixels: with left 10 and sx 2, x = 10 maps to 20 - 20 = 0.
    return QTransform(sx, 0, 0, sy, -scaleLeft_ * sx, -scaleTop_ * sy);
}
