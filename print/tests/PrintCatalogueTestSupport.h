// The printing tests over a catalogue on test drive X: (real thumbnails from the store), a
// recording printer named in the settings, a scripted message box, a fake screen, beeper and
// clock, and a template of four slots.
#pragma once

#include "../../catalogue/tests/CatalogueTestSupport.h"
#include "../../catalogue/tests/VolumeTestSupport.h"
#include "../../picture/tests/PicTypeTestSupport.h"

#include "PicServices.h"
#include "PictureServices.h"
#include "PrintTestSupport.h"
#include "modIconRead.h"
#include "modSettings.h"
#include "modSumCtrl.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace print_test {

// Four slots in two rows of two; the page number and the page count in words under them.
inline const char kFourSlots[] = "PrinterTemplate\r\nname=四枚\r\npapersize=A4\r\nunit=mm\r\nphotonumbers=4\r\nword.size=4\r\n"
                          "page.area=20,280,60,8\r\npage.format=0頁\r\npage.word.name=IPAGothic\r\ntotalpage.area=100,280,60,8\r\n"
                          "totalpage.format=全0頁\r\ntotalpage.word.name=IPAGothic\r\nphoto0.area=12,12,90,118\r\nphoto1.area=108,12,90,118\r\n"
                          "photo2.area=12,146,90,118\r\nphoto3.area=108,146,90,118\r\nendtemplate\r\n";
// The frames' middles, millimetres.
inline const double kMiddles[4][2] = {{57, 71}, {153, 71}, {57, 205}, {153, 205}};

class PrintCatalogueTest : public CatalogueTest {
protected:
    explicit PrintCatalogueTest(std::string prefix) : CatalogueTest(std::move(prefix), QDateTime(QDate(2002, 10, 10), QTime(10, 0, 0))), printers_({OfficePrinter()}) {}

    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure()) return;
        savedSettings_ = Settings;
        picture_test::DefaultTypes();
        fs::create_directories(platform::HostPath(DataBasePath));
        InitSumnailDB(SumnailDB);
        ResetSumnailStore();
        FL_ResetIndex();
        BindPictureServices();
        oldScreen_ = platform::SetScreen(&screen_);
        oldBeeper_ = platform::SetBeeper(&beeper_);
        InitWinPlacement(Settings.PreViewWin);
        Settings.Printer.DeviceName = "Office";
        Settings.Printer.XOfset = Settings.Printer.YOfset = 0;
        WriteText(x_.Host("four.kvt"), kFourSlots);
    }

    void TearDown() override
    {
        platform::SetBeeper(oldBeeper_ == &beeper_ ? nullptr : oldBeeper_);
        platform::SetScreen(oldScreen_ == &screen_ ? nullptr : oldScreen_);
        SetPicServices(nullptr);
        ClearSumnailCache();
        ClearIconCache();
        InitSumnailDB(SumnailDB);
        DataBase.PicTypes.Clear();
        Settings = savedSettings_;
        CatalogueTest::TearDown();
    }

    // A solid picture file, registered and analysed (its thumbnail in the store).
    int32_t Picture(const std::string& name, QRgb rgb, int w = 120, int h = 90)
    {
        x_.Dir("pics");
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(rgb);
        EXPECT_TRUE(img.save(QString::fromStdString(x_.Host("pics\\" + name))));
        const int32_t FID = FL_AddFile(x_.Win("pics\\" + name));
        FL_PicAnalize(FID);
        return FID;
    }
    static constexpr QRgb kRed = 0xC82828, kGreen = 0x28C828, kBlue = 0x2828C8, kYellow = 0xC8C828, kCyan = 0x28C8C8;
    MediaDrive x_{'X', platform::DriveType::Fixed, "DATA", 0x1234};
    platform::FakeScreen screen_{{24, 1920, 1080}};
    platform::FakeBeeper beeper_;
    ScriptedPrinters printers_;

private:
    SettingsRec savedSettings_;
    platform::ScreenInfo* oldScreen_ = nullptr;
    platform::Beeper* oldBeeper_ = nullptr;
};

// Near a colour, as thumbnails of 256 colours keep it.
inline bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 && std::abs(qBlue(a) - qBlue(b)) < 24;
}

} // namespace print_test
