#include "PictureSeams.h"

#include "PictureBox.h"
#include "modFileListCtrl.h"
#include "modStdLib.h"

#include <QPainter>

namespace {
IMainWindowSeam* g_window = nullptr;
IFileTableSeam* g_table = nullptr;
} // namespace

QImage WhiteFileIconPicture()
{
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(0, 0x80, 0x80)); // the key colour: red 0, green 0x80, blue 0x80
    QPainter p(&img);
    // Hard edges only: a blended edge pixel would be neither page nor key colour.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPoint page[] = {{5, 1}, {20, 1}, {26, 7}, {26, 30}, {5, 30}};
    p.setPen(QColor(96, 96, 96));
    p.setBrush(Qt::white);
    p.drawPolygon(page, 5);
    // The fold lies inside the page, against the slanted edge from (20, 1) to (26, 7).
    const QPoint fold[] = {{20, 1}, {20, 7}, {26, 7}};
    p.setBrush(QColor(200, 200, 200));
    p.drawPolygon(fold, 3);
    return img;
}

MainWindowStandIn::MainWindowStandIn()
    : picTmp_(std::make_unique<PictureBox>()), picWhiteFileIcon_(std::make_unique<PictureBox>())
{
    picTmp_->setObjectName("picTmp");
    picTmp_->Move(0, 0, 1, 1);
    picWhiteFileIcon_->setObjectName("picWhiteFileIcon");
    // On before the picture is set, so that SetPicture makes the box 32 x 32.
    picWhiteFileIcon_->SetAutoSize(true);
    picWhiteFileIcon_->SetPicture(WhiteFileIconPicture());
}

MainWindowStandIn::~MainWindowStandIn() = default;

int32_t FileTableStandIn::FL_GetPicInfo(PicInfoRec& rec, int32_t FID)
{
    if (FID < 0) return -1;
    auto it = files.find(FID);
    if (it == files.end()) return -1;
    // In any other state the caller's rec stays as it was.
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

// Without the :: the method would call itself.
int32_t CatalogueFileTable::FL_GetPicInfo(PicInfoRec& rec, int32_t FID) { return ::FL_GetPicInfo(rec, FID); }

std::string CatalogueFileTable::FL_GetPath(int32_t FID) { return ::FL_GetPath(FID); }

bool CatalogueFileTable::IsFIDExist(int32_t FID) { return ::IsFIDExist(FID); }

IMainWindowSeam& MainWindow()
{
    if (!g_window) {
        // Never deleted: its widgets must not be destroyed by static destruction after the
        // application object is gone.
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
