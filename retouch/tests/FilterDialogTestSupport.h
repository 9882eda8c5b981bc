// Helpers the filter dialogs' tests share: the binding pointed at the library beside the test
// binary, pictures made with the library's objects, a photograph for the forms' pictures, pixel
// access, clicks and typing, and a log of the filter records the dialogs hand to the library.
#pragma once

#include "Dib.h"
#include "FormTestSupport.h"
#include "Jpg.h"
#include "LibraryBinding.h"
#include "PictureTestSupport.h"
#include "RetouchMode.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <array>
#include <cmath>
#include <ostream>
#include <cstring>
#include <functional>
#include <vector>

// The records compare field by field and print as {Mode, P1, P2, P3}.
inline bool operator==(const RetouchParam& a, const RetouchParam& b)
{
    return a.Mode == b.Mode && a.P1 == b.P1 && a.P2 == b.P2 && a.P3 == b.P3;
}

inline void PrintTo(const RetouchParam& p, std::ostream* os)
{
    *os << "{" << p.Mode << ", " << p.P1 << ", " << p.P2 << ", " << p.P3 << "}";
}

namespace retouch_testing {

// Pictures owned by a test and made pixel by pixel: the picture tests' own helpers.
using picture_test::BindLibrary;
using picture_test::Dib;
using picture_test::MakeDib24;

inline int32_t Width(const Dib& d) { return d.Header().biWidth; }
inline int32_t Height(const Dib& d) { return d.Header().biHeight; }

// A picture whose every pixel tells its place: red x, green y, blue x + y (all modulo 256).
inline DibHandle Ramp(int w, int h)
{
    return MakeDib24(w, h, [](int x, int y) {
        return std::array<uint8_t, 3>{uint8_t(x), uint8_t(y), uint8_t(x + y)};
    });
}

// {r, g, b} of pixel (x, y) of a 24-bit picture, y = 0 the top row.
inline std::array<uint8_t, 3> Pixel(DibHandle d, int x, int y)
{
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(d);
    const int stride = (h->biWidth * 3 + 3) / 4 * 4;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(d) + 40 + (h->biHeight - 1 - y) * stride + 3 * x;
    return {p[2], p[1], p[0]};
}

inline std::array<uint8_t, 3> Pixel(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return {uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))};
}

// A photograph for the forms' pictures: the owl of libvips' documentation (libvips-doc), or a
// landscape drawn here when that file is missing.
inline DibHandle Photo()
{
    if (const DibHandle d = PicIO_JpgRead("/usr/share/gtk-doc/html/libvips/owl.jpg")) return d;
    return MakeDib24(600, 400, [](int x, int y) {
        const double sky = y / 400.0;
        const bool hill = y > 260 + 30 * std::sin(x / 60.0);
        const double sun = std::hypot(x - 420, y - 90);
        if (sun < 40) return std::array<uint8_t, 3>{255, 230, 150};
        if (hill) return std::array<uint8_t, 3>{uint8_t(40 + (x * 7 + y * 3) % 40), uint8_t(110 + (x + y) % 50), 40};
        return std::array<uint8_t, 3>{uint8_t(90 + 80 * sky), uint8_t(140 + 60 * sky), 230};
    });
}

inline QString U(const char* s) { return QString::fromUtf8(s); }

// A press and release of the left button on the button's caption (an option button answers
// only over its circle and text).
inline void Click(QAbstractButton* b)
{
    const QPointF at(6, b->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b, &release);
}

// Runs `script` inside the dialog's modal loop; the script ends it.
inline void When(QWidget& form, std::function<void()> script) { formtest::WhenShown(&form, std::move(script)); }

// The box's text replaced by typing `text`.
inline void Type(QLineEdit* box, const char* text)
{
    box->selectAll();
    if (*text) QTest::keyClicks(box, U(text));
    else QTest::keyClick(box, Qt::Key_Delete);
}

// Every filter record the dialogs hand to the library while the log lives.
class FilterLog {
public:
    FilterLog() { retouch_test::WatchFilterCalls([this](const RetouchParam& p) { calls.push_back(p); }); }
    ~FilterLog() { retouch_test::WatchFilterCalls(nullptr); }
    std::vector<RetouchParam> calls;
};

} // namespace retouch_testing
