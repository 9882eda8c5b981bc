#include "PictureSeams.h"

#include "PictureBox.h"
#include "modFileListCtrl.h"
#include "modStdLib.h"

namespace {
IMainWindowSeam* g_window = nullptr;
IFileTableSeam* g_table = nullptr;
} // namespace

MainWindowStandIn::MainWindowStandIn() : picTmp_(std::make_unique<PictureBox>())
{
    picTmp_->setObjectName("picTmp");
    picTmp_->Move(0, 0, 1, 1);
}

MainWindowStandIn::~MainWindowStandIn() = default;

int32_t FileTableStandIn::FL_GetPicInfo(PicInfoRec& rec, int32_t FID)
{
    if (FID < 0) return -1;
    auto it = files.find(FID);
    if (it == files.end()) return -1;
    if (it->second.Pmd == 1) rec = it->second.info;
    return it->second.Pmd;
}

std::string FileTableStandIn::FL_GetPath(int32_t FID)
{
    if (FID < 0) return {};
    auto it = files.find(FID);
    return it == files.end() ? std::string() : it->second.path;
}

bool FileTableStandIn::IsFIDExist(int32_t FID)
{
    const std::string path = FL_GetPath(FID);
    return !path.empty() && IsFileExist(path);
}

int32_t CatalogueFileTable::FL_GetPicInfo(PicInfoRec& rec, int32_t FID) { return ::FL_GetPicInfo(rec, FID); }

std::string CatalogueFileTable::FL_GetPath(int32_t FID) { return ::FL_GetPath(FID); }

bool CatalogueFileTable::IsFIDExist(int32_t FID) { return ::IsFIDExist(FID); }

IMainWindowSeam& MainWindow()
{
    if (!g_window) {
        static MainWindowStandIn* standIn = new MainWindowStandIn; // lives as long as the program
        g_window = standIn;
    }
    return *g_window;
}

IFileTableSeam& FileTable()
{
    static CatalogueFileTable real;
    return g_table ? *g_table : real;
}

void SetMainWindow(IMainWindowSeam* window) { g_window = window; }
void SetFileTable(IFileTableSeam* table) { g_table = table; }
