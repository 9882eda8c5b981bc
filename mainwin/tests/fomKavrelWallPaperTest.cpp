// The file popup's wallpaper items: the picture composed for a 1024 x 768 screen, written as
// "KavrelWP.bmp" in the program folder and handed to the desktop's setter (a recording
// "gsettings" first on PATH, the desktop GNOME).
#include "MainWinTestSupport.h"

#include "Dib.h"
#include "DibBlt.h"
#include "LibraryBinding.h"
#include "Strech.h"
#include "modPicIO.h"
#include "modPicLoad.h"

#include <QAction>
#include <QUrl>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace mainwin_test {
namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The arguments of every run of the fake setter, each ended by a NUL.
std::vector<std::string> Words(const std::string& bytes)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\0') continue;
        out.push_back(bytes.substr(start, i - start));
        start = i + 1;
    }
    return out;
}

uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// A 2 x 1 GIF: index 0 green and transparent, index 1 red.
std::string TransparentGif()
{
    const unsigned char bytes[] = {'G',  'I',  'F',  '8',  '9',  'a',  2,    0,    1,    0,    0x80, 0,    0,
                                   0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x21, 0xF9, 4,    1,    0,    0,    0,
                                   0,    0x2C, 0,    0,    0,    0,    2,    0,    1,    0,    0,    2,    2,
                                   0x44, 0x0A, 0,    0x3B};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class WallPaper : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        if (HasFatalFailure()) return;
        screen_.Set({24, 1024, 768});
        bin_ = home_ + "/fakebin";
        fs::create_directories(bin_);
        record_ = bin_ + "/gsettings.rec";
        oldPath_ = platform::host::GetEnv("PATH").value_or("");
        platform::host::SetEnv("PATH", bin_ + ":" + oldPath_);
        oldDesktop_ = platform::host::GetEnv("XDG_CURRENT_DESKTOP");
        platform::host::SetEnv("XDG_CURRENT_DESKTOP", "GNOME");
        Setter(0);
        did_ = Folder("wp");
        ASSERT_GE(did_, 0);
    }
    void TearDown() override
    {
        platform::host::SetEnv("PATH", oldPath_);
        if (oldDesktop_) platform::host::SetEnv("XDG_CURRENT_DESKTOP", *oldDesktop_);
        else platform::host::UnsetEnv("XDG_CURRENT_DESKTOP");
        MainWinTest::TearDown();
    }

    // The fake "gsettings": records its arguments and exits with rc. It keeps the picture it is
    // set to and prints it back as gsettings does, in single quotes; one that does not keep it
    // says what gsettings says without a session bus.
    void Setter(int rc, bool keeps = true)
    {
        const std::string script = bin_ + "/gsettings";
        const std::string store = bin_ + "/picture-uri";
        const std::string set = keeps ? "[ \"$3\" = picture-uri ] && printf '%s' \"$4\" > \"" + store + "\""
                                      : std::string("echo 'failed to commit changes to dconf' >&2");
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> \"" << record_ << "\"; done\n"
                              << "case \"$1\" in\nset) " << set << " ;;\nget) if [ -e \"" << store
                              << "\" ]; then printf \"'%s'\\n\" \"$(cat \"" << store
                              << "\")\"; else echo \"'file:///usr/share/backgrounds/old.jpg'\"; fi ;;\nesac\nexit " << rc
                              << "\n";
        ::chmod(script.c_str(), 0755);
    }
    std::vector<std::string> SetterRuns() const { return Words(Slurp(record_)); }

    // A registered, analysed picture of the folder, made the list's current file.
    int32_t Current(const std::string& name, bool analyse = true)
    {
        const int32_t fid = FL_AddFile(x_.Win("wp\\" + name));
        EXPECT_GE(fid, 0) << name;
        if (analyse) FL_PicAnalize(fid);
        W().ctlPicList->DelAll();
        W().ctlPicList->AddDir(did_);
        W().ctlPicList->CrntSelFID(fid);
        EXPECT_EQ(W().ctlPicList->CrntFID(), fid);
        return fid;
    }
    // A picture of w x h whose every pixel differs from its neighbours'.
    void Pattern(const std::string& name, int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
        ASSERT_TRUE(img.save(QString::fromStdString(x_.Host("wp\\" + name))));
    }

    std::string Target() const { return home_ + "/KavrelWP.bmp"; }
    std::string Written() const { return Slurp(Target()); }

    // The pixel rows of a DIB (as a 24-bit BMP file holds them after its 54-byte head).
    static std::string Bits(DibHandle dib)
    {
        int32_t w = 0, h = 0, bits = 0;
        GetDibInfo(dib, w, h, bits);
        const int64_t row = (static_cast<int64_t>(w) * 3 + 3) / 4 * 4;
        return std::string(reinterpret_cast<const char*>(dib) + DibBitsOffset(dib), static_cast<size_t>(row * h));
    }

    int32_t did_ = -1;
    std::string bin_;
    std::string record_;

private:
    std::string oldPath_;
    std::optional<std::string> oldDesktop_;
};

TEST_F(WallPaper, CoveringTheScreenScalesByTheLongerSideAndCutsTheExcessEqually)
{
    const struct {
        int w, h;       // the picture
        int sw, sh;     // scaled
        int x, y;       // where the screen's rectangle starts in the scaled picture
    } cases[] = {
        {800, 600, 1024, 768, 0, 0},    {1000, 500, 1536, 768, 256, 0}, {500, 1000, 1024, 2048, 0, 640},
        {1023, 512, 1534, 768, 255, 0}, // 1534.5 rounds to the even 1534
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const std::string name = "p" + std::to_string(n++) + ".png";
        Pattern(name, c.w, c.h);
        const int32_t fid = Current(name);
        W().mnuPopupWallPaperAspect->trigger();
        EXPECT_TRUE(box_.Calls().empty());
        const std::string bmp = Written();
        ASSERT_GT(bmp.size(), 54u);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        EXPECT_EQ(Le32(bmp, 18), 1024u);
        EXPECT_EQ(Le32(bmp, 22), 768u);
        EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24); // bits per pixel
        EXPECT_EQ(Le32(bmp, 30), 0u);                 // no compression
        // The same composition made here from the numbers above.
        PicInfoRec info;
        ASSERT_EQ(FL_GetPicInfo(info, fid), 1);
        const DibHandle pic = LoadPicByType(FL_GetPath(fid), info, 0xFFFFFF);
        const DibHandle scaled = KAVREL(PicIO_DibCreate)(c.sw, c.sh, 24);
        const DibHandle screen = KAVREL(PicIO_DibCreate)(1024, 768, 24);
        ASSERT_EQ(KAVREL(DibStrech)(scaled, pic), 0);
        ASSERT_EQ(KAVREL(PicIO_DibBlt)(screen, 0, 0, 1024, 768, scaled, c.x, c.y), 0);
        const std::string want = Bits(screen);
        // The library pads the file to whole 4-byte words.
        const std::string got = bmp.substr(54, want.size());
        ASSERT_EQ(got.size(), want.size());
        size_t diff = 0;
        while (diff < got.size() && got[diff] == want[diff]) ++diff;
        EXPECT_EQ(diff, got.size()) << "the pixels differ from byte " << diff;
        for (DibHandle d : {pic, scaled, screen}) KAVREL(PicIO_DibFree)(d);
    }
    // The setter heard of the file each time.
    const std::string uri = QUrl::fromLocalFile(QString::fromStdString(Target())).toEncoded().toStdString();
    const std::vector<std::string> runs = SetterRuns();
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(runs.begin(), runs.begin() + 4),
              (std::vector<std::string>{"set", "org.gnome.desktop.background", "picture-uri", uri}));
}

TEST_F(WallPaper, StretchedFillsTheScreenAndOwnSizeKeepsThePicture)
{
    Pattern("big.png", 1200, 900);
    Pattern("small.png", 300, 40);
    Current("big.png");
    W().mnuPopupWallPaperFitt->trigger();
    std::string bmp = Written();
    EXPECT_EQ(Le32(bmp, 18), 1024u);
    EXPECT_EQ(Le32(bmp, 22), 768u);
    W().mnuPopupWallPaperNormal->trigger();
    bmp = Written();
    EXPECT_EQ(Le32(bmp, 18), 1200u);
    EXPECT_EQ(Le32(bmp, 22), 900u);
    Current("small.png");
    W().mnuPopupWallPaperFitt->trigger();
    EXPECT_EQ(Le32(Written(), 18), 1024u);
    EXPECT_EQ(Le32(Written(), 22), 768u);
    W().mnuPopupWallPaperNormal->trigger();
    EXPECT_EQ(Le32(Written(), 18), 300u);
    EXPECT_EQ(Le32(Written(), 22), 40u);
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_EQ(W().MousePointer(), vbDefault);
}

TEST_F(WallPaper, ATransparentGifGetsWhite)
{
    x_.Put("wp\\t.gif", TransparentGif());
    Current("t.gif");
    W().mnuPopupWallPaperNormal->trigger();
    ASSERT_TRUE(box_.Calls().empty());
    const std::string bmp = Written();
    ASSERT_EQ(Le32(bmp, 18), 2u);
    ASSERT_EQ(Le32(bmp, 22), 1u);
    // One row, blue green red: white, then red.
    EXPECT_EQ(bmp.substr(54, 6), std::string("\xFF\xFF\xFF\x00\x00\xFF", 6));
}

TEST_F(WallPaper, EveryFailureGivesTheOneMessageAndLeavesTheOldFileAndSetting)
{
    const std::string old = "the previous wallpaper";
    std::ofstream(Target(), std::ios::binary) << old;
    Pattern("a.png", 40, 30);
    Pattern("b.png", 40, 30);
    Pattern("c.png", 40, 30);
    Pattern("d.png", 40, 30);
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"no current file", [] {}},
        {"no picture information", [&] { Current("a.png", false); }},
        {"missing file",
         [&] {
             Current("b.png");
             fs::remove(x_.Host("wp\\b.png"));
         }},
        {"unreadable file",
         [&] {
             Current("c.png");
             x_.Put("wp\\c.png", "not a picture");
         }},
        {"the write fails",
         [&] {
             Current("d.png");
             ::chmod(Target().c_str(), 0444);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        W().ctlPicList->DelAll();
        c.arrange();
        const size_t shown = box_.Calls().size();
        for (QAction* item : {W().mnuPopupWallPaperNormal, W().mnuPopupWallPaperFitt, W().mnuPopupWallPaperAspect}) {
            item->trigger();
            EXPECT_EQ(Written(), old);
        }
        ASSERT_EQ(box_.Calls().size(), shown + 3);
        for (size_t i = shown; i < shown + 3; ++i) {
            EXPECT_EQ(box_.Calls()[i].text, "このファイルは壁紙に登録できません。");
            EXPECT_EQ(box_.Calls()[i].style, platform::vbExclamation);
        }
        EXPECT_TRUE(SetterRuns().empty());
        EXPECT_EQ(W().MousePointer(), vbDefault);
    }
}

TEST_F(WallPaper, ARefusingSetterKeepsTheNewFileAndSaysSo)
{
    Setter(1);
    Pattern("a.png", 40, 30);
    Current("a.png");
    W().mnuPopupWallPaperNormal->trigger();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "このファイルは壁紙に登録できません。");
    EXPECT_EQ(Le32(Written(), 18), 40u);
    EXPECT_FALSE(SetterRuns().empty());
}

// gsettings exits with 0 where dconf cannot be reached (no session bus), and the desktop's
// picture stays as it was: the setting is read back, and the person told.
TEST_F(WallPaper, ADesktopThatDidNotKeepThePictureIsToldAsARefusal)
{
    Setter(0, false);
    Pattern("a.png", 40, 30);
    Current("a.png");
    W().mnuPopupWallPaperNormal->trigger();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "このファイルは壁紙に登録できません。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbExclamation);
    EXPECT_EQ(Le32(Written(), 18), 40u);
    const std::vector<std::string> runs = SetterRuns();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(runs.end() - 3, runs.end()),
              (std::vector<std::string>{"get", "org.gnome.desktop.background", "picture-uri"}));
    EXPECT_EQ(W().MousePointer(), vbDefault);
}

// On a desktop Kavrel has no wallpaper setter for, the picture is written but the person is
// told that this desktop's wallpaper cannot be set from Kavrel, not that the file cannot be a
// wallpaper.
TEST_F(WallPaper, ADesktopWithoutASetterIsToldAsSuch)
{
    Pattern("a.png", 40, 30);
    Current("a.png");
    Setter(0);
    for (const char* desktop : {"Sway", ""}) {
        SCOPED_TRACE(desktop);
        if (*desktop) platform::host::SetEnv("XDG_CURRENT_DESKTOP", desktop);
        else platform::host::UnsetEnv("XDG_CURRENT_DESKTOP");
        const size_t shown = box_.Calls().size();
        W().mnuPopupWallPaperNormal->trigger();
        ASSERT_EQ(box_.Calls().size(), shown + 1);
        EXPECT_EQ(box_.Calls().back().text, "このデスクトップの壁紙は Kavrel から設定できません。");
        EXPECT_EQ(box_.Calls().back().style, platform::vbExclamation);
        EXPECT_EQ(Le32(Written(), 18), 40u); // the picture was written all the same
        EXPECT_TRUE(SetterRuns().empty());
        EXPECT_EQ(W().WallPaperMake(0), -2);
    }
}

TEST_F(WallPaper, MakeAnswersWithoutAMessage)
{
    Pattern("a.png", 40, 30);
    Current("a.png");
    EXPECT_EQ(W().WallPaperMake(0), 0);
    EXPECT_EQ(W().WallPaperPath(), platform::WinPath(home_) + "\\KavrelWP.bmp");
    W().ctlPicList->DelAll();
    EXPECT_EQ(W().WallPaperMake(2), -1);
    EXPECT_TRUE(box_.Calls().empty());
}

} // namespace
} // namespace mainwin_test
