// The image library's HSV conversions and the colour chooser's two painters, reached through
// one interface. Until the library exports them, ColorModelStandIn computes them here by the
// library's own rules; the library's binding replaces it as the installed implementation.
#pragma once

#include <QImage>

#include <cstdint>

class ColorModelLink {
public:
    virtual ~ColorModelLink() = default;
    // Channels are the component × 255 truncated; returns red + green × 256 + blue × 65536.
    virtual int32_t HSVtoRGB(double hue, double saturation, double value, int32_t* red, int32_t* green,
                             int32_t* blue) = 0;
    virtual void RGBtoHSV(int32_t red, int32_t green, int32_t blue, double* hue, double* saturation,
                          double* value) = 0;
    // Paint width × height pixels at the top-left of a QImage::Format_BGR888 picture: the field
    // (hue across, saturation 1 on the top row to 0 on the bottom row, at the value), and the
    // strip (value 1 on the top row to 0 on the bottom row, at the hue and saturation).
    virtual int32_t PaintHsvPalet(QImage& target, int32_t width, int32_t height, double value) = 0;
    virtual int32_t PaintTonePalet(QImage& target, int32_t width, int32_t height, double hue, double saturation) = 0;
};

// Stand-in until the image library exports the colour models.
class ColorModelStandIn : public ColorModelLink {
public:
    int32_t HSVtoRGB(double hue, double saturation, double value, int32_t* red, int32_t* green,
                     int32_t* blue) override;
    void RGBtoHSV(int32_t red, int32_t green, int32_t blue, double* hue, double* saturation, double* value) override;
    int32_t PaintHsvPalet(QImage& target, int32_t width, int32_t height, double value) override;
    int32_t PaintTonePalet(QImage& target, int32_t width, int32_t height, double hue, double saturation) override;
};

// The installed implementation; SetColorModels(nullptr) installs the default again.
ColorModelLink& ColorModels();
ColorModelLink* SetColorModels(ColorModelLink* link);
