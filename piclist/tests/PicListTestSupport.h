// The picture list's fixture: a catalogue of its own on a test drive X: with the six default file
// types and this folder's picture services bound (real thumbnails), a fake clock, screen, beeper
// and message box, a stand-in main window, and a list whose surface is 510 pixels wide.
#pragma once

#include "../../catalogue/tests/CatalogueTestSupport.h"
#include "../../catalogue/tests/VolumeTestSupport.h"
#include "../../picture/tests/PicTypeTestSupport.h"

#include "IPicList.h"
#include "MainWindowSeams.h"
#include "PicServices.h"
#include "PictureServices.h"
#include "SystemColors.h"
#include "ctlPicList.h"
#include "modIconRead.h"
#include "modMoveDelSub.h"
#include "modSumCtrl.h"

#include <QApplication>
#include <QImage>
#include <QResizeEvent>
#include <QStyle>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace piclist_test {

namespace fs = std::filesystem;

inline int32_t BarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

// What the list told the host, in order.
struct Heard {
    std::vector<std::string> events; // "Click 3", "RightClick 3 254 151", "Status", "KillFiles 2" ...
    struct StatusTexts {
        std::string st1, st2, st3, st4;
        int32_t SelCnt = 0;
    } status;
    std::vector<int32_t> clicks;
    void Clear() { events.clear(), clicks.clear(); }
    int32_t Count(const std::string& prefix) const
    {
        int32_t n = 0;
        for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
};

class PicListTest : public CatalogueTest {
protected:
    PicListTest() : CatalogueTest("piclist", QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0))) {}

    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure()) return;
        savedSettings_ = Settings;
        Settings.FileViewFlg = false;
        Settings.FileNameFlg = false;
        Settings.ViewSortMark = 0;
        Settings.ViewOfset = 25;
        Settings.FrameStyle = 2;
        Settings.NothingPar = 20;
        Settings.DelMode = 0;
        picture_test::DefaultTypes();
        fs::create_directories(platform::HostPath(DataBasePath));
        InitSumnailDB(SumnailDB);
        ResetSumnailStore();
        FL_ResetIndex();
        BindPictureServices();
        oldScreen_ = platform::SetScreen(&screen_);
        oldBeeper_ = platform::SetBeeper(&beeper_);
        oldWindow_ = SetMainWindowStatus(&window_);
        list_ = std::make_unique<ctlPicList>();
        // The thumbnail queue's ticks run on a clock that stands still: what a tick serves
        // never depends on the machine's load.
        list_->SumCtrl().SetTickClock([] { return int64_t{0}; });
        list_->SetQueue(&queue_);
        Listen();
        Size(510, 303);
    }

    void TearDown() override
    {
        list_.reset();
        SetMainWindowStatus(oldWindow_);
        platform::SetBeeper(oldBeeper_ == &beeper_ ? nullptr : oldBeeper_);
        platform::SetScreen(oldScreen_ == &screen_ ? nullptr : oldScreen_);
        SetPicList(nullptr);
        SetPicServices(nullptr);
        ClearSumnailCache();
        ClearIconCache();
        InitSumnailDB(SumnailDB);
        DataBase.PicTypes.Clear();
        Settings = savedSettings_;
        CatalogueTest::TearDown();
    }

    // The list's surface at w x h pixels (the scroll bar beside it).
    // (A hidden widget gets its resize event only when shown: it is sent here at once.)
    void Size(int32_t w, int32_t h)
    {
        const QSize old = list_->size();
        list_->resize(w + BarWidth(), h);
        QResizeEvent e(list_->size(), old);
        QApplication::sendEvent(list_.get(), &e);
    }

    void Listen()
    {
        auto* l = list_.get();
        QObject::connect(l, &ctlPicList::Click, [this](int32_t FID) {
            heard_.events.push_back("Click " + std::to_string(FID));
            heard_.clicks.push_back(FID);
        });
        QObject::connect(l, &ctlPicList::RightClick, [this](int32_t FID, float x, float y) {
            heard_.events.push_back("RightClick " + std::to_string(FID) + " " + std::to_string(int(x)) + " " +
                                    std::to_string(int(y)));
        });
        QObject::connect(l, &ctlPicList::DblClick, [this](int32_t FID, int32_t mt) {
            heard_.events.push_back("DblClick " + std::to_string(FID) + " " + std::to_string(mt));
        });
        QObject::connect(l, &ctlPicList::KillFiles, [this](const std::vector<int32_t>& FIDs, int32_t n, int16_t trash) {
            heard_.events.push_back("KillFiles " + std::to_string(n) + " " + std::to_string(trash));
            killItemsLeft_ = list_->ItemCount;
            // The main window's handler.
            ::KillFiles(FIDs, n, trash);
        });
        QObject::connect(l, &ctlPicList::ItemAdded, [this](int32_t FID) {
            heard_.events.push_back("ItemAdded " + std::to_string(FID));
        });
        QObject::connect(l, &ctlPicList::Status,
                         [this](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                                int32_t n) {
                             heard_.events.push_back("Status");
                             heard_.status = {a, b, c, d, n};
                         });
        QObject::connect(l, &ctlPicList::InitPList, [this] { heard_.events.push_back("InitPList"); });
    }

    // A folder of X: registered (made on the disk when missing).
    int32_t Folder(const std::string& rel)
    {
        x_.Dir(rel);
        return AddFolder(x_.Win(rel), -1);
    }
    // A solid picture file (PNG or BMP by its name) of w x h in colour rgb.
    void Picture(const std::string& rel, int w, int h, QRgb rgb = qRgb(200, 40, 40))
    {
        fs::create_directories(fs::path(x_.Host(rel)).parent_path());
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(rgb);
        ASSERT_TRUE(img.save(QString::fromStdString(x_.Host(rel))));
    }
    // An 8 x 8 picture on another drive (rel with "/").
    static void PictureOn(const TestDrive& drive, const std::string& rel, QRgb rgb = qRgb(0, 200, 0))
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(rgb);
        ASSERT_TRUE(img.save(QString::fromStdString(drive.Host(rel))));
    }
    // A picture whose left and right halves differ, to see which part a cell shows.
    void Striped(const std::string& rel, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? qRgb(250, 0, 0) : qRgb(0, 0, 250));
        ASSERT_TRUE(img.save(QString::fromStdString(x_.Host(rel))));
    }
    int32_t Reg(const std::string& rel) { return FL_AddFile(x_.Win(rel)); }
    // The analysis the background queue does for one file.
    void Analyse(int32_t FID) { FL_PicAnalize(FID); }
    void SetInfo(int32_t FID, const std::string& memo, int32_t keys, const std::string& title)
    {
        FileInfoRec info;
        FL_GetInfo(info, FID);
        info.FID = FID;
        info.FileMemo = memo;
        info.KeyCount = keys;
        info.KeyIDs.ReDim(static_cast<size_t>(std::max(keys, 1)));
        for (int32_t k = 0; k < keys; ++k) info.KeyIDs[static_cast<size_t>(k)] = k + 1;
        info.FileTitle = title;
        FL_SetInfo(info);
    }
    // The surface's backing image.
    const QImage& Surface() const { return list_->picPicList->Image(); }
    QRgb Pixel(int x, int y) const { return Surface().pixel(x, y) & 0xFFFFFF; }
    // Whether a pixel is mostly red or mostly blue (thumbnails keep 256 colours).
    bool Reddish(int x, int y) const
    {
        const QRgb p = Surface().pixel(x, y);
        return qRed(p) > 200 && qBlue(p) < 60;
    }
    bool Bluish(int x, int y) const
    {
        const QRgb p = Surface().pixel(x, y);
        return qBlue(p) > 200 && qRed(p) < 60;
    }
    static QRgb Sys(int32_t index)
    {
        const uint32_t v = platform::GetSysColor(index);
        return qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF) & 0xFFFFFF;
    }
    // The item indexes of FIDs in list order.
    std::vector<int32_t> Names() const
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < list_->ItemCount; ++i) v.push_back(list_->Item(i).FID);
        return v;
    }
    std::vector<std::string> ItemNames() const
    {
        std::vector<std::string> v;
        for (int32_t i = 0; i < list_->ItemCount; ++i) v.push_back(list_->Item(i).ItemName);
        return v;
    }
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < list_->ItemCount; ++i)
            if (list_->Item(i).SelFlg) v.push_back(i);
        return v;
    }

    MediaDrive x_{'X', platform::DriveType::Fixed, "DATA", 0x1234};
    platform::FakeScreen screen_{{24, 1920, 1080}};
    platform::FakeBeeper beeper_;
    MainWindowStatusStandIn window_;
    RecordingPicListQueue queue_;
    std::unique_ptr<ctlPicList> list_;
    Heard heard_;
    int32_t killItemsLeft_ = -1;

private:
    SettingsRec savedSettings_;
    platform::ScreenInfo* oldScreen_ = nullptr;
    platform::Beeper* oldBeeper_ = nullptr;
    IMainWindowStatus* oldWindow_ = nullptr;
};

} // namespace piclist_test
