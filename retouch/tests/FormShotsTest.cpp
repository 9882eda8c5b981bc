// Every setup dialog with a photograph in its preview, saved as a PNG under the build folder
// (form-shots/) to be looked at.
#include "FormTestSupport.h"
#include "RetouchTestSupport.h"
#include "fomContrastSetup.h"
#include "fomHSVSetup.h"
#include "fomHistSetup.h"
#include "fomLevelSetup.h"
#include "fomMonotoneSetup.h"
#include "fomValueSetup.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>

#include <string>

using namespace retouch_testing;

namespace {

class FormShots : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLibrary(); }
    Dib photo{Photo()};

    // Saves the dialog once it is shown, then cancels it.
    void Shoot(QDialog& f, const std::string& name)
    {
        formtest::WhenShown(&f, [&f, name] {
            const std::string path = formtest::SaveShot(&f, name);
            EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 0) << path;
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

} // namespace
