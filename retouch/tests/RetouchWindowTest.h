// What the tests of the editor's commands share: a window with a pattern picture (or none), a
// selection set as the mouse would leave it, and pictures compared inside and outside a
// rectangle.
#pragma once

#include "RetouchTestSupport.h"

#include "DibBlt.h"
#include "fomRetouch.h"

#include <gtest/gtest.h>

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
    // After an opening, the undo picture is the picture itself and a new undo step would not
    // show. A mirror undone by a revert leaves an undo picture of its own (the mirrored one)
    // and the picture unmodified, so that a step taken for undo shows.
    static void SetUndoApart(fomRetouch& win)
    {
        win.mnuToolReverceH_Click();
        win.mnuEditRetry_Click();
        ASSERT_FALSE(SameDib(win.CrntDib, win.UndoDib));
        ASSERT_FALSE(win.EditFlg);
    }
    // The selection from (l, t) to (r, b), right and bottom exclusive.
    static void Select(fomRetouch& win, int32_t l, int32_t t, int32_t r, int32_t b)
    {
        win.SelFlg = true;
        win.SelLeft = l, win.SelTop = t, win.SelRight = r, win.SelBottom = b;
        win.RefreshView();
    }
};

// What the user can see of the editing model: the picture, the picture an undo brings back and
// the modified flag. The pictures are copies, compared by their pixels: a handle may be freed
// and its address handed out again.
class ModelState {
public:
    explicit ModelState(const fomRetouch& win)
        : picture_(win.CrntDib ? KAVREL(PicIO_DibCopy)(win.CrntDib) : 0),
          undo_(win.UndoDib ? KAVREL(PicIO_DibCopy)(win.UndoDib) : 0), edited_(win.EditFlg)
    {
    }
    ~ModelState()
    {
        for (DibHandle d : {picture_, undo_})
            if (d) KAVREL(PicIO_DibFree)(d);
    }
    ModelState(const ModelState&) = delete;
    ModelState& operator=(const ModelState&) = delete;

    // Whether the window still shows this state.
    ::testing::AssertionResult Holds(const fomRetouch& win) const
    {
        if (!SameDib(win.CrntDib, picture_)) return ::testing::AssertionFailure() << "the picture changed";
        if (!SameDib(win.UndoDib, undo_)) return ::testing::AssertionFailure() << "the undo picture changed";
        if (win.EditFlg != edited_) return ::testing::AssertionFailure() << "the modified flag changed";
        return ::testing::AssertionSuccess();
    }
    DibHandle Picture() const { return picture_; }

private:
    DibHandle picture_;
    DibHandle undo_;
    bool edited_;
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
