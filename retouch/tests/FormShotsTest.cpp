// Every setup dialog with a photograph in its preview, saved as a PNG under the test run's folder
// (form-shots/) to be looked at.
#include "FormTestSupport.h"
#include "FilterDialogTestSupport.h"
#include "fomContrastSetup.h"
#include "fomEnbosSetup.h"
#include "fomFrameSetup.h"
#include "fomHSVSetup.h"
#include "fomHistSetup.h"
#include "fomLevelSetup.h"
#include "fomMonotoneSetup.h"
#include "fomNoiseSetup.h"
#include "fomPosterSetup.h"
#include "fomResizeSetup.h"
#include "fomShadeSetup.h"
#include "fomSharpSetup.h"
#include "fomValueSetup.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>

#include <string>

using namespace retouch_testing;

namespace {

// The fixture binds the library once, then gives each test a photograph of its own. A test calls
// Shoot before View, because View runs the dialog's modal loop and comes back only after the
// script has ended it.
class FormShots : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLibrary(); }
    Dib photo{Photo()};

    // Saves the dialog once it is shown, then cancels it.
    void Shoot(QDialog& f, const std::string& name)
    {
        // The script runs later, from inside View, when Shoot has already returned. The name is
        // therefore copied into it, while the dialog is held by reference and has to live until
        // View is back.
        formtest::WhenShown(&f, [&f, name] {
            const std::string path = formtest::SaveShot(&f, name);
            EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 0) << path;
            // Rejecting ends the modal loop; without it View would go on waiting and the test
            // would hang at this dialog.
            f.reject();
        });
    }
};

TEST_F(FormShots, ToneDialogs)
{
    int32_t res = 0;
    {
        fomContrastSetup f;
        int32_t con = 60, cen = 128;
        Shoot(f, "fomContrastSetup");
        f.View(photo.h, con, cen, res);
    }
    {
        fomValueSetup f;
        int32_t valu = -60;
        Shoot(f, "fomValueSetup");
        f.View(photo.h, valu, res);
    }
    {
        fomMonotoneSetup f;
        int32_t bc = 0x002840, wC = 0xA0F0FF;
        Shoot(f, "fomMonotoneSetup");
        f.View(photo.h, bc, wC, res);
    }
    {
        fomLevelSetup f;
        int32_t bc = 0x203040, wC = 0xE0F0FF;
        Shoot(f, "fomLevelSetup");
        f.View(photo.h, bc, wC, res);
    }
    {
        fomHSVSetup f;
        std::array<int32_t, 3> hsv{120, 30, 0};
        Shoot(f, "fomHSVSetup");
        f.View(photo.h, hsv, res);
    }
    {
        fomHistSetup f;
        int32_t Flg = 1;
        Shoot(f, "fomHistSetup");
        f.View(photo.h, Flg, res);
    }
}

TEST_F(FormShots, NeighbourhoodResizeAndFrameDialogs)
{
    int32_t res = 0;
    {
        fomShadeSetup f;
        // The flag 6 is 2 + 4: the form opens on the extended blur with the saturation and
        // lightness boxes ticked and the hue box clear.
        int32_t sha = 4, Flg = 6;
        Shoot(f, "fomShadeSetup");
        f.View(photo.h, sha, Flg, res);
    }
    {
        fomSharpSetup f;
        int32_t sha = 3, RECT = 2;
        Shoot(f, "fomSharpSetup");
        f.View(photo.h, sha, RECT, res);
    }
    {
        fomEnbosSetup f;
        int32_t enb = 3, Flg = 0;
        Shoot(f, "fomEnbosSetup");
        f.View(photo.h, enb, Flg, res);
    }
    {
        fomNoiseSetup f;
        int32_t noi = 3;
        Shoot(f, "fomNoiseSetup");
        f.View(photo.h, noi, res);
    }
    {
        fomPosterSetup f;
        // Mode 8 opens the form on colour reduction with the diffusion box ticked, here at 16
        // colours.
        int32_t nPal = 16, QFlg = 8;
        Shoot(f, "fomPosterSetup");
        f.View(photo.h, nPal, QFlg, res);
    }
    {
        fomResizeSetup f;
        // This form works on a size and gets no picture, only the photograph's width and height.
        int32_t w = Width(photo), h = Height(photo);
        bool a = true, s = true, l = false;
        Shoot(f, "fomResizeSetup");
        f.View(w, h, a, s, l, res);
    }
    const std::pair<int32_t, const char*> frames[] = {{-1, "fomFrameSetup-outside"}, {1, "fomFrameSetup-soft"},
                                                      {3, "fomFrameSetup-bevel2"}};
    for (const auto& [mode, name] : frames) {
        fomFrameSetup f;
        // View takes its values by reference and can write them, so the constant table entry is
        // copied into a local first.
        int32_t fm = mode, fw = 16, fc = 0x4080C0;
        Shoot(f, name);
        f.View(photo.h, fm, fw, fc, res);
    }
}

} // namespace
