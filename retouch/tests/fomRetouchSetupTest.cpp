/*
 * Drives the retouch tool's settings dialog through its real widgets and checks what reaches the
 * global RetouchSettings. Each dialog is filled from that record, shown, changed or left
 * untouched, and then left by one of its exits. The comparisons look at the record in memory, and
 * a last check makes sure that accepting the dialog did not create the settings file.
 */
#include "RetouchTestSupport.h"

#include "HostFile.h"

#include "FormShots.h"
#include "fomRetouchSetup.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <filesystem>

using namespace retouch_test;

namespace {

class Setup : public RetouchTest {};

// Collects the captions of all checked quality buttons and not just the first, so that a
// comparison with a one-element list also proves that no second button is on. An empty result
// means that the slider stands on a value without a preset.
std::vector<std::string> Checked(const fomSetup& dlg)
{
    std::vector<std::string> out;
    for (QRadioButton* o : dlg.optQualty)
        if (o->isChecked()) out.push_back(o->text().toStdString());
    return out;
}

} // namespace

TEST_F(Setup, TheQualityControlsFollowEachOther)
{
    fomSetup dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "オプション設定");
    EXPECT_EQ(Checked(dlg), std::vector<std::string>{"標準"});
    EXPECT_EQ(dlg.hscJpegQualty->value(), 80);
    EXPECT_EQ(dlg.lblQualty->text().toStdString(), "80 ％");
    EXPECT_EQ(dlg.hscJpegQualty->singleStep(), 1);
    EXPECT_EQ(dlg.hscJpegQualty->pageStep(), 10);

    // The slider checks a button only on an exact match: 80 gave 標準 and 95 gives 高画質, but 61
    // clears them all, although it is one step from the 60 that a click on 低画質 sets.
    dlg.hscJpegQualty->setValue(61);
    EXPECT_TRUE(Checked(dlg).empty());
    EXPECT_EQ(dlg.lblQualty->text().toStdString(), "61 ％");
    dlg.hscJpegQualty->setValue(95);
    EXPECT_EQ(Checked(dlg), std::vector<std::string>{"高画質"});
    QTest::mouseClick(dlg.optQualty[0], Qt::LeftButton);
    EXPECT_EQ(dlg.hscJpegQualty->value(), 60);
    EXPECT_EQ(dlg.lblQualty->text().toStdString(), "60 ％");
    EXPECT_EQ(Checked(dlg), std::vector<std::string>{"低画質"});
    QTest::mouseClick(dlg.optQualty[0], Qt::LeftButton);
    EXPECT_EQ(Checked(dlg), std::vector<std::string>{"低画質"}) << "a second click keeps it";

    std::vector<std::string> groups;
    for (QGroupBox* g : dlg.findChildren<QGroupBox*>()) groups.push_back(g->title().toStdString());
    EXPECT_EQ(groups, (std::vector<std::string>{"JPEG保存の設定", "BMP保存の設定", "PNG保存の設定", "TIFF保存の設定"}));
    EXPECT_EQ(dlg.chkProFlg->text().toStdString(), "プログレッシブ(&R)");
    EXPECT_EQ(dlg.optBmpQualty[0]->text().toStdString(), "フルカラー");
    EXPECT_EQ(dlg.optTiffQualty[1]->text().toStdString(), "256パレット");
    EXPECT_EQ(dlg.cmdExit->text().toStdString(), "OK");
    EXPECT_TRUE(dlg.cmdExit->isDefault());
    EXPECT_EQ(dlg.cmdCancel->text().toStdString(), "キャンセル");
    std::vector<std::string> labels;
    for (QLabel* l : dlg.findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
    for (const char* l : {"品質(&Q)：", "色数(&B)：", "色数(&P)："})
        EXPECT_NE(std::find(labels.begin(), labels.end(), l), labels.end()) << l;
    SaveFormShot(&dlg, "retouch-setup");
}

TEST_F(Setup, OkStoresCancelEscAndTheCloseBoxKeep)
{
    RetouchSettings.JpegQualty = 33;
    // changeAll picks PNG button 0, so the loaded value has to be 1; with 0 loaded, a cancelled
    // dialog that stored this field all the same would go unnoticed.
    RetouchSettings.PngQualty = 1;
    const RetouchSettingsRec loaded = RetouchSettings;
    const auto changeAll = [](fomSetup& dlg) {
        dlg.hscJpegQualty->setValue(0);
        dlg.chkProFlg->setChecked(true);
        dlg.optBmpQualty[1]->setChecked(true);
        dlg.optPngQualty[0]->setChecked(true);
        dlg.optTiffQualty[1]->setChecked(true);
    };
    // 0 leaves by the cancel button, 1 by Esc and 2 by closing the window; the number is printed
    // on failure to tell which.
    for (int how = 0; how < 3; ++how) {
        fomSetup dlg;
        dlg.show();
        changeAll(dlg);
        if (how == 0) QTest::mouseClick(dlg.cmdCancel, Qt::LeftButton);
        else if (how == 1) QTest::keyClick(&dlg, Qt::Key_Escape);
        else dlg.close();
        EXPECT_EQ(RetouchSettings, loaded) << how;
    }
    {
        fomSetup dlg;
        dlg.show();
        // With no quality button checked, the 33 that OK stores again cannot have come from a
        // preset.
        EXPECT_TRUE(Checked(dlg).empty()) << "33 is no preset";
        QTest::mouseClick(dlg.cmdExit, Qt::LeftButton);
        EXPECT_EQ(RetouchSettings, loaded) << "OK with nothing touched stores what was loaded";
    }
    fomSetup dlg;
    dlg.show();
    changeAll(dlg);
    QTest::mouseClick(dlg.cmdExit, Qt::LeftButton);
    EXPECT_EQ(RetouchSettings.JpegQualty, 0);
    EXPECT_TRUE(RetouchSettings.ProFlg);
    EXPECT_EQ(RetouchSettings.BmpQualty, 1);
    EXPECT_EQ(RetouchSettings.PngQualty, 0);
    EXPECT_EQ(RetouchSettings.TiffQualty, 1);
    EXPECT_FALSE(std::filesystem::exists(platform::SettingsFilePath("Kavrel"))) << "nothing reaches the store";
}
