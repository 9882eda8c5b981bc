// The programs' picture box: a widget over a picture (a QImage, or none) drawn on a background
// colour, with the old box's automatic sizing and its place and size in pixels. What is drawn
// into the box lands in its persistent image (the old "AutoRedraw" image), which paintEvent
// shows; the drawn image is that image, the picture over the background included.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

class PictureBox : public QWidget {
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // The box's picture; a null image when it has none.
    const QImage& Picture() const { return picture_; }
    // Sets the picture (a null image empties it) and draws it at (0, 0) over the background;
    // with automatic sizing the box takes the picture's size. A picture with a device pixel
    // ratio (drawn for a high-resolution screen) keeps its pixels: the box's image takes that
    // ratio, its size in the box's pixels, until the next picture (a ratio set for the box
    // with SetPixelRatio comes first).
    void SetPicture(const QImage& picture);
    // The drawn image: background, picture and everything drawn since, at the box's size.
    QImage Image() const;
    // Where drawing goes: the persistent image, the box's size (times the picture's ratio,
    // which the image carries), 32-bit RGB.
    QImage& Canvas();

    // Background colour 0x00BBGGRR; a system colour (0x80000000 + index) is accepted.
    int32_t BackColor() const { return backColor_; }
    void SetBackColor(int32_t color);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);

    // Place and size in pixels in the container.
    int32_t Left() const { return x(); }
    int32_t Top() const { return y(); }
    int32_t Width() const { return width(); }
    int32_t Height() const { return height(); }
    void Move(int32_t left, int32_t top, int32_t w, int32_t h);
    // Inner size (the box has no border).
    int32_t ScaleWidth() const { return width(); }
    int32_t ScaleHeight() const { return height(); }

    // Clears what was drawn: the background with the picture over it.
    void Cls();

    // Physical pixels of the persistent image per pixel of the box (1 unless set): a box drawn
    // for a screen of a higher pixel ratio keeps its size and coordinates in the box's pixels
    // while its image holds the screen's pixels. Setting it keeps the picture and clears what was
    // drawn.
    double PixelRatio() const { return pixelRatio_; }
    void SetPixelRatio(double ratio);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor Background() const;
    void Redraw();
    // Keeps the persistent image at the box's size (a hidden box gets no resize events).
    void SyncCanvas() const;

    QImage picture_;
    mutable QImage canvas_;
    int32_t backColor_;
    bool autoSize_ = false;
    double pixelRatio_ = 1; // set for the box (SetPixelRatio)
    // The persistent image's device pixels per pixel of the box: the ratio set for the box, else
    // the picture's own (1 without a picture).
    qreal CanvasRatio() const { return pixelRatio_ != 1 ? pixelRatio_ : picture_.devicePixelRatio(); }
};
