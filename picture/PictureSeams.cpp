#include "PictureSeams.h"

#include "PictureBox.h"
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
    if (!g_table) {
        static FileTableStandIn standIn;
        g_table = &standIn;
    }
    return *g_table;
}

void SetMainWindow(IMainWindowSeam* window) { g_window = window; }
void SetFileTable(IFileTableSeam* table) { g_table = table; }
