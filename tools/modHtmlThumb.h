// The HTML album's thumbnails and picture copies: each file's small image is made from the
// thumbnail the catalogue stores (never from the picture file), optionally framed, and saved as
// JPEG or PNG; pictures are copied into the page folders on request. Saves and copies that fail
// ask whether to try again.
#pragma once

#include "Dib.h"
#include "PictureBox.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

// What the album needs of one file.
struct HtmlFileInfo {
    std::string FullPath;   // folder path + file name
    std::string FileName;
    std::string FolderPath; // ending in "\"
    std::string FileMemo;   // "" when none
};

// The files a run reads, so that nothing the run writes replaces one of them: their host
// paths as the catalogue names them (a file that is gone from the disk keeps its name) and
// their entries on the disk (device and inode), which also catch another name of the same file
// (a hard link, a symbolic link, a folder reached another way).
class HtmlSources {
public:
    void Clear();
    void Add(const std::string& winPath);
    // True when writing to the path would replace a source.
    bool Holds(const std::string& winPath) const;
    // The path itself when it holds no source; else the first "name (n).ext" of its folder
    // (n from 1) that holds none. "" when none is free.
    std::string FreeTarget(const std::string& winPath) const;

private:
    std::set<std::string> hostPaths_;
    std::set<std::pair<uint64_t, uint64_t>> entries_;
};

// The run's work area: the box each thumbnail is drawn into (its back colour is the album's
// background, white when default), the frame strips (0 left, 1 top, 2 right, 3 bottom), the
// cancel request the generator polls and the run's sources.
struct HtmlWorkArea {
    PictureBox picTmp2;
    std::array<QImage, 4> picFrame;
    bool CancelRequest = false;
    HtmlSources Sources;
};

// Paints the four strips of the frame style (0 none: empty) at the screen's longer side.
void PrepareFramePics(HtmlWorkArea& work, int32_t FrameStyle);
// Draws the file's thumbnail (its icon, or a blank 32 x 32 box) into picTmp2: 0, or -1 when
// the FID is not registered (nothing drawn, info untouched).
int32_t MakeHtmlThumb(HtmlWorkArea& work, HtmlFileInfo& info, int32_t FID, int32_t FrameStyle);
// The thumbnail cut to at most 64 x 64 around its centre, framed when the style is not 0; the
// box takes the image's size.
void DrawFramedThumb(HtmlWorkArea& work, DibHandle dib, int32_t FrameStyle);
// Saves the box's picture: type 0 JPEG (quality 0..100), 1 PNG (quality 0 full colour, 1 256
// colours). 0 saved, -1 when the user gave up.
int32_t SaveThumbFile(const std::string& path, PictureBox& box, int32_t ThumbType, int32_t quality);
// Copies the picture, replacing a file of the target's name (never the source itself): 0
// copied, -1 when the user gave up. The caller keeps the target off the run's other sources.
int32_t CopyPicFile(const std::string& target, const std::string& source);
// True when both paths name one existing entry (device and inode).
bool SameHtmlEntry(const std::string& winPath1, const std::string& winPath2);
// The message that a run stops rather than replace one of its sources at the path.
void TellSourceKept(const std::string& path);
// The retry question of a failed save or copy: true when the user gave up.
bool GiveUpSave(const std::string& path);
