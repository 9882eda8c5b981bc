// The main window's commands over the catalogue as a whole (its information, the optimise, the
// memo export) and the wallpaper items of the file popup.
#include "fomKavrel.h"

#include "Bmp.h"
#include "CatalogueState.h"
#include "Dib.h"
#include "DibBlt.h"
#include "DriveTable.h"
#include "HostServices.h"
#include "InputBox.h"
#include "LibraryBinding.h"
#include "PicServices.h"
#include "Strech.h"
#include "SystemServices.h"
#include "ctlPicList.h"
#include "modBackup.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modPicAnalize.h"
#include "modPicIO.h"
#include "modPicLoad.h"
#include "modPicTypeCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modWallPaper.h"

#include <QAction>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The name of the wallpaper picture in the program folder.
constexpr const char* kWallPaperFile = "KavrelWP.bmp";

} // namespace

void fomKavrel::ConnectDataBaseCommands()
{
    connect(mnuFileDataBase, &QAction::triggered, this, [this] { mnuFileDataBase_Click(); });
    connect(mnuDBRestore, &QAction::triggered, this, [this] { mnuDBRestore_Click(); });
    connect(mnuToolDBMemoWrite, &QAction::triggered, this, [this] { mnuToolDBMemoWrite_Click(); });
    connect(mnuPopupWallPaperNormal, &QAction::triggered, this, [this] { mnuPopupWallPaperNormal_Click(); });
    connect(mnuPopupWallPaperFitt, &QAction::triggered, this, [this] { mnuPopupWallPaperFitt_Click(); });
    connect(mnuPopupWallPaperAspect, &QAction::triggered, this, [this] { mnuPopupWallPaperAspect_Click(); });
}

// ====================================================================== database information

void fomKavrel::mnuFileDataBase_Click()
{
    // Every slot counts, those of files deleted since the last optimise too; a size not read
    // yet (-1) adds nothing.
    int64_t sum = 0;
    const int32_t count = FileDB.Data.Count;
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < FileDB.Data.Recs.Size(); ++i) {
        const int32_t size = FileDB.Data.Recs[static_cast<size_t>(i)].FileSize;
        if (size > 0) sum += size;
    }
    const std::string text = "Kavrel データベース情報\r\n\r\n"
                             "管理ファイル数：\t" +
                             GroupedInt(count) + " 個\r\n縮小画像登録数：\t" + GroupedInt(SumnailDB.Data.Count) +
                             " 枚\r\n全ファイルのサイズ：\t" + ByteSizeText(sum) + "\r\n使用ディスク容量：\t" +
                             ByteSizeText(GetDataBaseSize()) + "\r\n\r\n";
    platform::MsgBox(text, platform::vbOKOnly, "Kavrel データベース情報");
}

// ====================================================================== optimise

void fomKavrel::mnuDBRestore_Click()
{
    if (DiskFreeCheck(1) != 0) return;
    int64_t before = 0;
    int64_t after = 0;
    const int32_t style = platform::vbYesNo | platform::vbDefaultButton1;
    if (platform::MsgBox("データベースの最適化を行います。宜しいですか？", style) == platform::vbYes) {
        SetMousePointer(vbHourglass);
        Refresh();
        BusyFlg = -1;
        try {
            before = GetDataBaseSize();
            FL_Optimize();
            PicServices().OptimizeSumnailFiles();
            after = GetDataBaseSize();
        } catch (...) {
            // The report below still comes, with what was measured.
        }
        BusyFlg = 0;
        SetMousePointer(vbDefault);
    }
    // What was freed. The measure is an estimate of the whole catalogue: should it come out
    // larger after the run, nothing was freed, never a negative amount.
    platform::MsgBox(ByteSizeText(std::max<int64_t>(before - after, 0)) + " の情報が整理されました。", platform::vbOKOnly);
}

// ====================================================================== memo export

void fomKavrel::mnuToolDBMemoWrite_Click()
{
    std::vector<int32_t> FIDs;
    const int32_t n = ctlPicList->SelList(FIDs);
    if (n <= 0) {
        platform::MsgBox("ファイルが選択されていません。", platform::vbInformation);
        return;
    }
    std::string name;
    for (;;) {
        name = InputBox("メモを書き出すファイル名を入力して下さい。", "メモの書き出し", Settings.MemoOutName);
        if (name.empty()) return;
        // A name that a picture could have is refused too: the export replaces its file whole.
        std::vector<int32_t> types;
        if (CheckFileName(name) == 3 && ListPicTypesOfFile(types, name) == 0) break;
        platform::MsgBox("\"" + name + "\" はファイル名として使用できません。", platform::vbExclamation);
    }
    const std::string question = "選択中の " + std::to_string(n) + " 個のファイルのメモを同じフォルダの " + name +
                                 " に書き出します。宜しいですか？";
    if (platform::MsgBox(question, platform::vbYesNo | platform::vbQuestion) != platform::vbYes) return;
    Settings.MemoOutName = name;
    SetMousePointer(vbHourglass);
    Refresh();
    std::string failed;
    const int32_t written = MemoExport(FIDs, n, failed);
    SetMousePointer(vbDefault);
    if (written < 0) platform::MsgBox(failed + " のメモの書き出しに失敗しました。", platform::vbExclamation);
    const int32_t count = written < 0 ? -written - 1 : written;
    if (count > 0)
        platform::MsgBox(std::to_string(count) + " 個のメモを書き出しました。", platform::vbInformation);
    else
        platform::MsgBox("書き出したメモはありませんでした。", platform::vbInformation);
}

int32_t fomKavrel::MemoExport(const std::vector<int32_t>& FIDs, int32_t n, std::string& failedName)
{
    // The memos of consecutive files of one folder: the memo file as read when the run began,
    // with their paragraphs put in, in list order. Only those paragraphs' bytes change.
    struct Run {
        std::string folder;
        std::string file;
        MemoFileBytes bytes;
        std::string firstName;
        int32_t count = 0;
        bool unreadable = false;
    };
    int32_t written = 0;
    Run run;
    // A file that is there but cannot be read is never replaced: the other pictures' memos
    // would be lost.
    const auto flush = [&]() -> bool {
        if (run.count == 0) return true;
        if (run.unreadable || WriteMemoFileBytes(run.file, run.bytes.Bytes()) < 0) {
            failedName = run.firstName;
            return false;
        }
        written += run.count;
        run = Run{};
        return true;
    };
    // One map of the selected files' information records for the run: each file's own lookup
    // scans the whole table, which for thousands of selected files costs more than the writing.
    const std::vector<int32_t> infoSlots = FL_InfoSlotsOf(FIDs, n);
    // PathFileName of a path whose PathDirName is already known.
    const auto NameAfter = [](std::string_view path, std::string_view dir) {
        std::string_view rest = path.substr(std::min(dir.size(), path.size()));
        if (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
        return rest;
    };
    bool folderKnown = false;
    int32_t pathDID = 0;
    std::string folderPath; // GetFolderPath(pathDID)
    std::string path;
    std::string folder;     // PathDirName(path)
    // Whether `folder` holds for every name of pathDID's folder without a '\\' or ':': it was
    // found from such a name and lies wholly within the folder's path, so the name took no
    // part in it (a root is found up to the first ':' or the UNC share's '\\').
    bool folderOfAnyName = false;
    bool folderFound = false; // `folder` found for this file, not kept from the one before
    for (int32_t i = 0; i < n && static_cast<size_t>(i) < FIDs.size(); ++i) {
        const int32_t fid = FIDs[static_cast<size_t>(i)];
        const FileInfoRec* found = FL_InfoAt(infoSlots[static_cast<size_t>(i)]);
        if (!found || found->FileMemo.empty()) continue;
        const FileInfoRec& info = *found;
        // The file's path is its folder's path and its name; the folder's path is looked up
        // once for a run of files of one folder.
        const int32_t p = FL_FileIndex(fid);
        if (p < 0) {
            path.clear();
            folder.clear();
            folderFound = true;
            folderKnown = false;
            folderOfAnyName = false;
        } else {
            const FileRec& rec = FileDB.Data.Recs[static_cast<size_t>(p)];
            const bool plainName = std::none_of(rec.FileName.begin(), rec.FileName.end(), [](char c) { return c == '\\' || c == ':'; });
            if (!folderKnown || rec.DID != pathDID) {
                folderKnown = true;
                folderOfAnyName = false;
                pathDID = rec.DID;
                folderPath = GetFolderPath(rec.DID);
            }
            path.assign(folderPath).append(rec.FileName);
            if (!(folderOfAnyName && plainName)) {
                folder = PathDirName(path);
                folderOfAnyName = plainName && folder.size() <= folderPath.size();
                folderFound = true;
            }
        }
        const std::string_view name = NameAfter(path, folder);
        // A folder kept from the memo before is the run's own.
        if (run.count > 0 && folderFound && folder != run.folder && !flush()) return -written - 1;
        folderFound = false;
        if (path.empty() || folder.empty()) {
            failedName = std::string(name);
            return -written - 1;
        }
        if (run.count == 0) {
            run.folder = folder;
            run.file = AddBackSlash(folder) + Settings.MemoOutName;
            run.firstName = std::string(name);
            std::string bytes;
            run.unreadable = !ReadMemoFileBytes(run.file, bytes);
            run.bytes = MemoFileBytes(std::move(bytes));
        }
        if (!run.unreadable && !run.bytes.Put(name, info.FileMemo)) {
            // The file cannot take this memo and keep the others: what was put in before it
            // is written, and the export stops at this file.
            TellMemoFileKept(run.file);
            if (!flush()) return -written - 1;
            failedName = std::string(name);
            return -written - 1;
        }
        ++run.count;
    }
    return flush() ? written : -written - 1;
}

// ====================================================================== wallpaper

void fomKavrel::mnuPopupWallPaperNormal_Click()
{
    SetMousePointer(vbHourglass);
    WallPaperSet(0);
    SetMousePointer(vbDefault);
}

void fomKavrel::mnuPopupWallPaperFitt_Click()
{
    SetMousePointer(vbHourglass);
    WallPaperSet(1);
    SetMousePointer(vbDefault);
}

void fomKavrel::mnuPopupWallPaperAspect_Click()
{
    SetMousePointer(vbHourglass);
    WallPaperSet(2);
    SetMousePointer(vbDefault);
}

void fomKavrel::WallPaperSet(int32_t mode)
{
    const int32_t made = WallPaperMake(mode);
    // A desktop we cannot set is not the picture's fault: the person is told which it is.
    if (made == -2) platform::MsgBox("このデスクトップの壁紙は Kavrel から設定できません。", platform::vbExclamation);
    else if (made < 0) platform::MsgBox("このファイルは壁紙に登録できません。", platform::vbExclamation);
}

std::string fomKavrel::WallPaperPath()
{
    return AddBackSlash(platform::WinPath(platform::DataHome())) + kWallPaperFile;
}

int32_t fomKavrel::WallPaperMake(int32_t mode)
{
    Refresh();
    std::string target;
    try {
        const int32_t fid = ctlPicList->CrntFID();
        if (fid < 0) return -1;
        PicInfoRec info;
        if (FL_GetPicInfo(info, fid) != 1 || !IsFIDExist(fid)) return -1;
        const std::string path = FL_GetPath(fid);
        if (path.empty()) return -1;
        const OwnedDib picture(LoadPicByType(path, info, 0xFFFFFF));
        if (picture.h == 0) return -1;
        target = WallPaperPath();
        const platform::ScreenFacts screen = platform::Screen();
        const int32_t W = screen.width;
        const int32_t H = screen.height;
        OwnedDib scaled;
        OwnedDib cut;
        DibHandle result = picture.h;
        if (mode == 1) {
            scaled.h = KAVREL(PicIO_DibCreate)(W, H, 24);
            if (scaled.h == 0 || KAVREL(DibStrech)(scaled.h, picture.h) != 0) return -1;
            result = scaled.h;
        } else if (mode == 2) {
            int32_t w = 0, h = 0, bits = 0;
            GetDibInfo(picture.h, w, h, bits);
            if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return -1;
            const double p = static_cast<double>(w) / h;
            const double s = static_cast<double>(W) / H;
            double sw = W, sh = H;
            if (p >= s) sw = std::nearbyint(H * p);
            else sh = std::nearbyint(W / p);
            if (sw > INT32_MAX || sh > INT32_MAX) return -1;
            const int32_t SW = static_cast<int32_t>(sw);
            const int32_t SH = static_cast<int32_t>(sh);
            scaled.h = KAVREL(PicIO_DibCreate)(SW, SH, 24);
            if (scaled.h == 0 || KAVREL(DibStrech)(scaled.h, picture.h) != 0) return -1;
            cut.h = KAVREL(PicIO_DibCreate)(W, H, 24);
            if (cut.h == 0 || KAVREL(PicIO_DibBlt)(cut.h, 0, 0, W, H, scaled.h, (SW - W) / 2, (SH - H) / 2) != 0)
                return -1;
            result = cut.h;
        }
        // The picture replaces the old file only once it is whole on the disk.
        const std::string host = platform::HostPath(target);
        if (host.empty() || KAVREL(PicIO_BmpSave)(host.c_str(), result) != 0) return -1;
    } catch (...) {
        return -1;
    }
    const int32_t set = SetWallPaper(target);
    return set == 0 || set == -2 ? set : -1;
}
