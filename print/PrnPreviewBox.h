// A picture box with a user scale, as the print preview's page and the template sample use it:
// drawing coordinates run from (ScaleLeft, ScaleTop) at the box's top-left corner over
// ScaleWidth × ScaleHeight units across the whole box. What is drawn lands in the box's
// persistent image, which it shows.
#pragma once

#include "PictureBox.h"

#include <QPointF>
#include <QTransform>

class PrnPreviewBox : public PictureBox {
public:
    explicit PrnPreviewBox(QWidget* parent = nullptr);

    double ScaleLeft() const { return scaleLeft_; }
    double ScaleTop() const { return scaleTop_; }
    double ScaleWidthUnits() const { return scaleWidth_; }
    double ScaleHeightUnits() const { return scaleHeight_; }
    // Sets the user scale; a width or height of 0 keeps the old one.
    void SetScale(double left, double top, double width, double height);

    // Units to box pixels and back.
    QTransform UnitsToPixels() const;
    double PixelsPerUnitX() const;
    double PixelsPerUnitY() const;

private:
    double scaleLeft_ = 0, scaleTop_ = 0, scaleWidth_ = 1, scaleHeight_ = 1;
};
