// What the picture routines need of later folders, reached through seams: the main window's
// hidden work box picTmp and the catalogue's file table. The catalogue answers from its real
// tables unless a test installs another; the main window is a stand-in until the programs
// install theirs.
#pragma once

#include "DataBaseRec.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class PictureBox;

// The main window as these routines see it.
class IMainWindowSeam {
public:
    virtual ~IMainWindowSeam() = default;
    // fomKavrel.picTmp: hidden, used for GIF and ICO loading and for clipboard copies.
    virtual PictureBox& picTmp() = 0;
    // fomKavrel.picWhiteFileIcon: hidden, 32 x 32, the blank page of the file icons.
    virtual PictureBox& picWhiteFileIcon() = 0;
};

// The file table as these routines see it.
class IFileTableSeam {
public:
    virtual ~IFileTableSeam() = default;
    // 1 with the file's picture information; else its state (0 none, -1 not analysed or an
    // unregistered FID).
    virtual int32_t FL_GetPicInfo(PicInfoRec& rec, int32_t FID) = 0;
    // The file's full path; "" for an unregistered FID.
    virtual std::string FL_GetPath(int32_t FID) = 0;
    // True when the file's folder is present and the file exists there.
    virtual bool IsFIDExist(int32_t FID) = 0;
};

// The real file table (modFileListCtrl, FileComEntries).
class CatalogueFileTable : public IFileTableSeam {
public:
    int32_t FL_GetPicInfo(PicInfoRec& rec, int32_t FID) override;
    std::string FL_GetPath(int32_t FID) override;
    bool IsFIDExist(int32_t FID) override;
};

// The blank page of the file icons' page tiles: 32 x 32, a white page with a folded top-right
// corner on the key colour 0x808000 (the main window's picWhiteFileIcon shows it).
QImage WhiteFileIconPicture();

// Stand-in main window: owns one hidden work box of 1 × 1 pixels and the blank page.
class MainWindowStandIn : public IMainWindowSeam {
public:
    MainWindowStandIn();
    ~MainWindowStandIn() override;
    PictureBox& picTmp() override { return *picTmp_; }
    PictureBox& picWhiteFileIcon() override { return *picWhiteFileIcon_; }

private:
    std::unique_ptr<PictureBox> picTmp_;
    std::unique_ptr<PictureBox> picWhiteFileIcon_;
};

// Stand-in file table: files registered by a test, each with its path and, once analysed,
// its picture information. A file exists when its path names an existing file.
class FileTableStandIn : public IFileTableSeam {
public:
    struct Entry {
        std::string path;
        int32_t Pmd = -1;
        PicInfoRec info;
    };
    std::map<int32_t, Entry> files;

    int32_t FL_GetPicInfo(PicInfoRec& rec, int32_t FID) override;
    std::string FL_GetPath(int32_t FID) override;
    bool IsFIDExist(int32_t FID) override;
};

// The installed seams: the real file table, and a stand-in main window made on first use, when
// none was installed.
IMainWindowSeam& MainWindow();
IFileTableSeam& FileTable();
// Install (nullptr: the default again); the caller keeps the object alive.
void SetMainWindow(IMainWindowSeam* window);
void SetFileTable(IFileTableSeam* table);
