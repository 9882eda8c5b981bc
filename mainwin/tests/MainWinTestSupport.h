// The main window's fixture: a catalogue of its own on a test drive X: with the default file
// types and the picture services bound, a fake clock, screen and message box, and one shown
// main window whose inner area the tests size.
#pragma once

#include "CatalogueTestSupport.h"
#include "PicTypeTestSupport.h"
#include "VolumeTestSupport.h"

#include "FormShots.h"
#include "IPicList.h"
#include "MainWindowSeams.h"
#include "PicServices.h"
#include "PicViewerSeam.h"
#include "PictureServices.h"
#include "SystemServices.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "fomKavrel.h"
#include "modIconRead.h"
#include "modSettings.h"
#include "modSumCtrl.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace mainwin_test {

namespace fs = std::filesystem;

class MainWinTest : public CatalogueTest {
protected:
    MainWinTest() : CatalogueTest("mainwin", QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0))) {}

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
        SetPicViewer(&viewer_);
        win_ = std::make_unique<fomKavrel>();
        // The thumbnail queue's ticks run on a clock that stands still: what a tick serves
        // never depends on the machine's load.
        win_->ctlPicList->SumCtrl().SetTickClock([] { return int64_t{0}; });
        win_->show();
        win_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win_.get(), 60000));
    }

    void TearDown() override
    {
        win_.reset();
        SetPicViewer(nullptr);
        platform::SetScreen(oldScreen_ == &screen_ ? nullptr : oldScreen_);
        SetPicServices(nullptr);
        ClearSumnailCache();
        ClearIconCache();
        InitSumnailDB(SumnailDB);
        DataBase.PicTypes.Clear();
        Settings = savedSettings_;
        CatalogueTest::TearDown();
    }

    fomKavrel& W() { return *win_; }

    // The inner area at w x h: what the window lays out (a shown widget hears its resize at once).
    void Inner(int w, int h) { win_->picClient->resize(w, h); }

    // The window itself sized so that its inner area is w x h, as a user would size it.
    void WindowFor(int w, int h)
    {
        win_->resize(w, h + win_->menuBar()->height());
        QApplication::processEvents();
        ASSERT_EQ(win_->picClient->size(), QSize(w, h));
    }

    static QRect Geo(const QWidget* w) { return w->geometry(); }

    // A folder of X: registered (made on the disk when missing).
    int32_t Folder(const std::string& rel)
    {
        x_.Dir(rel);
        return AddFolder(x_.Win(rel), -1);
    }
    // A picture file of w x h with two colours side by side.
    void Picture(const std::string& rel, int w, int h, QRgb left, QRgb right)
    {
        fs::create_directories(fs::path(x_.Host(rel)).parent_path());
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, x < w / 2 ? left : right);
        ASSERT_TRUE(img.save(QString::fromStdString(x_.Host(rel))));
    }

    // The test run's form-shots/ keeps the pictures for a look after the run.
    static QString ShotPath(const char* name) { return FormShotPath(name); }

    MediaDrive x_{'X', platform::DriveType::Fixed, "DATA", 0x1234};
    platform::FakeScreen screen_{{24, 1920, 1080}};
    PicViewerStandIn viewer_;
    std::unique_ptr<fomKavrel> win_;

private:
    SettingsRec savedSettings_;
    platform::ScreenInfo* oldScreen_ = nullptr;
};

// Runs f on the next modal dialog once it shows.
inline void OnModal(std::function<void(QWidget*)> f)
{
    QTimer::singleShot(0, [f = std::move(f)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            OnModal(f);
            return;
        }
        f(w);
    });
}

} // namespace mainwin_test
