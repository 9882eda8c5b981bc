// What the tests of the editor's commands share: a window with a pattern picture (or none), a
// selection set as the mouse would leave it, and pictures compared inside and outside a
// rectangle.
#pragma once

#include "RetouchTestSupport.h"

#include "DibBlt.h"
#include "fomRetouch.h"

#include <memory>

namespace retouch_test {

class WindowTest : public RetouchTest {
protected:
    // A started window with a w x h pattern picture "pic.bmp"; w 0: an empty window.
    std::unique_ptr<fomRetouch> Opened(int32_t w = 0, int32_t h = 0)
    {
        auto win = std::make_unique<fomRetouch>();
        std::string line;
        if (w > 0) {
            PutPicture(drive.Host("pic.bmp"), Kind::Bmp, w, h);
            line = drive.Win("pic.bmp");
        }
        EXPECT_TRUE(win->Form_Load(line));
        return win;
    }
    // The selection from (l, t) to (r, b), right and bottom exclusive.
    static void Select(fomRetouch& win, int32_t l, int32_t t, int32_t r, int32_t b)
    {
        win.SelFlg = true;
        win.SelLeft = l, win.SelTop = t, win.SelRight = r, win.SelBottom = b;
        win.RefreshView();
    }
};

// A new picture of the w x h part of src at (x, y); the caller frees it.
inline DibHandle Cut(DibHandle src, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const DibHandle d = KAVREL(PicIO_DibCreate)(w, h, 24);
    KAVREL(PicIO_DibBlt)(d, 0, 0, w, h, src, x, y);
    return d;
}

// True when two pictures of one size agree on every pixel outside (l, t)-(r, b).
inline bool SameOutside(DibHandle a, DibHandle b, int32_t l, int32_t t, int32_t r, int32_t bottom)
{
    for (int32_t y = 0; y < DibHeight(a); ++y) {
        for (int32_t x = 0; x < DibWidth(a); ++x) {
            if (x >= l && x < r && y >= t && y < bottom) continue;
            if (std::memcmp(PixelAt(a, x, y), PixelAt(b, x, y), 3) != 0) return false;
        }
    }
    return true;
}

} // namespace retouch_test
