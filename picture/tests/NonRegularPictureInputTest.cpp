// Every picture reader, handed a FIFO, a folder or a device where a file should be, fails at
// once: the picture formats, the type trial, the thumbnail data files, the memo files beside a
// picture and the plug-ins.
#include "AviFrame.h"
#include "MainWindowSeams.h"
#include "NonRegularInput.h"
#include "PicTypeTestSupport.h"
#include "PictureTestSupport.h"
#include "SettingsStore.h"
#include "SumnailSeams.h"
#include "TiffSubset.h"
#include "clsSpiCtrl.h"
#include "modDataBase.h"
#include "modPicAnalize.h"
#include "modPicLoad.h"
#include "modSettings.h"
#include "modSumCtrl.h"

#include <gtest/gtest.h>

using namespace picture_test;
using kavrel_test::NonRegularReader;

TEST(NonRegularInput, EveryPictureReaderFailsWithinASecond)
{
    BindLibrary();
    DefaultTypes();
    const fs::path dir = TempDir("nonregular-pictures");
    const auto at = [dir](const char* name) { return [p = dir / name] { return p; }; };

    // A catalogue with one stored thumbnail, whose data file the cases replace.
    MainWindowStatusStandIn window;
    SumnailCatalogueStandIn catalogue;
    DataBasePath = Win(dir) + "\\";
    SumnailDBFile = DataBasePath + "KavrelS.dat";
    InitSumnailDB(SumnailDB);
    ResetSumnailStore();
    SetMainWindowStatus(&window);
    SetSumnailCatalogue(&catalogue);
    Dib pic(MakeDib24(40, 30, [](int x, int) { return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 6), 10, 20}; }));
    const int32_t SID = AddSumnail(pic.h, PicInfoRec{});
    ASSERT_EQ(SID, 0);

    const std::string memoOut = Settings.MemoOutName;
    if (Settings.MemoOutName.empty()) Settings.MemoOutName = "Memo.txt";
    const fs::path picture = dir / "a.jpg";
    const fs::path plugins = dir / "plugins";
    fs::create_directories(plugins);

    const std::vector<NonRegularReader> readers = {
        {"ReadTiffToDib", [](const fs::path& p) { int32_t bits = 0; return !Dib(ReadTiffToDib(Win(p), bits)); }},
        {"TiffPicInfo", [](const fs::path& p) { PicInfoRec rec; return TiffPicInfo(Win(p), rec) == -1; }},
        {"ReadAviFrame", [](const fs::path& p) { return !Dib(ReadAviFrame(Win(p), 0)); }},
        {"AviFileInfo", [](const fs::path& p) { int32_t w = 0, h = 0, f = 0; return AviFileInfo(Win(p), w, h, f) == -1; }},
        {"CheckGifFile", [](const fs::path& p) { PicInfoRec rec; return CheckGifFile(Win(p), rec) == -1; }},
        {"CheckIcoFile", [](const fs::path& p) { PicInfoRec rec; return CheckIcoFile(Win(p), rec) == -1; }},
        // The type trial picks its readers by the name.
        {"LoadPicFile(gif)", [](const fs::path& p) { PicInfoRec rec; return !Dib(LoadPicFile(Win(p), rec, 0)); }, at("x.gif")},
        {"LoadPicFile(ico)", [](const fs::path& p) { PicInfoRec rec; return !Dib(LoadPicFile(Win(p), rec, 0)); }, at("x.ico")},
        {"LoadPicFile(tif)", [](const fs::path& p) { PicInfoRec rec; return !Dib(LoadPicFile(Win(p), rec, 0)); }, at("x.tif")},
        {"AnalizePicFile(gif)", [](const fs::path& p) { PicInfoRec rec; return !Dib(AnalizePicFile(Win(p), rec)); }, at("x.gif")},
        {"GetSumnailDib",
         [SID](const fs::path&) {
             ClearSumnailCache();
             return !Dib(GetSumnailDib(SID, 40, 30));
         },
         at(SumnailFileName(0).c_str())},
        {"ReadInfoTxtMemo",
         [picture](const fs::path&) {
             std::string memo;
             return ReadInfoTxtMemo(memo, Win(picture), 2) == 0 && memo.empty();
         },
         at("Info.txt")},
        {"WriteFolderMemo", [picture](const fs::path&) { return WriteFolderMemo("memo", Win(picture)) == -1; },
         [dir] { return dir / Settings.MemoOutName; }},
        // A plug-in is looked at through its file; one that cannot be read is not listed.
        {"clsSpiCtrl", [plugins](const fs::path&) { return clsSpiCtrl(Win(plugins)).nSpi() == 0; },
         [plugins] { return plugins / "x.spi"; }},
    };
    kavrel_test::ExpectEveryReaderFailsWithinASecond(readers);

    Settings.MemoOutName = memoOut;
    ClearSumnailCache();
    SetMainWindowStatus(nullptr);
    SetSumnailCatalogue(nullptr);
    DataBase.PicTypes.Clear();
}
