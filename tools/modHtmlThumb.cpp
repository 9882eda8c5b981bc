/*
 * Draws each file's album thumbnail into one shared box, saves it, and copies pictures without
 * overwriting what the run reads. PrepareFramePics has to fill the strips before a framed
 * thumbnail is drawn, since DrawFramedThumb only cuts pieces from them. MakeHtmlThumb leaves its
 * result in picTmp2, where the next call replaces it, so SaveThumbFile has to run in between.
 * Saving and copying repeat until they succeed or GiveUpSave reports a cancel. HtmlSources knows
 * only the files added so far, so its answers hold once the sources are all in.
 */
#include "modHtmlThumb.h"

#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "ctlPicList.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modIconRead.h"
#include "modPicIO.h"

#include <QPainter>

#include <algorithm>

namespace {

// The box at w x h where it stands, cleared to its back colour, with no picture.
void ResizeBlank(PictureBox& box, int32_t w, int32_t h)
{
    box.SetPicture(QImage());
    box.Move(box.Left(), box.Top(), w, h);
    box.Cls();
}

// A part of a strip copied into the canvas; a strip too short (or empty) leaves what it misses.
void CopyStrip(QPainter& dc, int32_t x, int32_t y, const QImage& strip, int32_t sx, int32_t sy, int32_t w, int32_t h)
{
    if (strip.isNull()) return;
    dc.drawImage(x, y, strip, sx, sy, w, h);
}

} // namespace

void PrepareFramePics(HtmlWorkArea& work, int32_t FrameStyle)
{
    const platform::ScreenFacts screen = platform::Screen();
    // At least 1, so the strips are never asked for at zero length.
    const int32_t L = std::max({screen.width, screen.height, 1});
    PaintFrameStyle(work.picFrame, FrameStyle, L);
}

void DrawFramedThumb(HtmlWorkArea& work, DibHandle dib, int32_t FrameStyle)
{
    PictureBox& box = work.picTmp2;
    const QImage full = DibToPicture(dib);
    const int32_t w = full.width(), h = full.height();
    const int32_t cw = std::min(w, 64), ch = std::min(h, 64);
    // Larger pictures are cropped, not scaled: a width of 100 gives sx = 18 and keeps columns 18
    // to 81.
    const int32_t sx = w > 64 ? (w - 64) / 2 : 0;
    const int32_t sy = h > 64 ? (h - 64) / 2 : 0; // counted from the bottom row, as stored
    const bool framed = FrameStyle != 0;
    const int32_t o = framed ? 6 : 0;
    ResizeBlank(box, cw + 2 * o, ch + 2 * o);
    QPainter dc(&box.Canvas());
    if (FrameStyle > 0) {
        const auto& f = work.picFrame;
        // Each strip covers one corner, so none overlaps another: left the bottom left, top the
        // top left, right the top right, bottom the bottom right.
        const int32_t L0 = f[0].height(), L3 = f[3].width();
        // The lower end of the left strip is used: with ch = 64 and a strip 1920 high, rows 1850
        // to 1919 land at y = 6 to 75.
        if (ch + 6 > L0) CopyStrip(dc, 0, 6, f[0], 0, 0, 6, L0);
        else CopyStrip(dc, 0, 6, f[0], 0, L0 - (ch + 6), 6, ch + 6);
        CopyStrip(dc, cw + 6, 0, f[2], 0, 0, 6, ch + 6);
        CopyStrip(dc, 0, 0, f[1], 0, 0, cw + 6, 6);
        if (cw + 6 > L3) CopyStrip(dc, 6, ch + 6, f[3], 0, 0, L3, 6);
        else CopyStrip(dc, 6, ch + 6, f[3], L3 - (cw + 6), 0, cw + 6, 6);
    }
    // Turns the bottom-based sy into a top row: h = 101 gives sy = 18 and row 101 - 18 - 64 = 19.
    // A null picture has size 0, so only the frame is left.
    if (!full.isNull()) dc.drawImage(o, o, full, sx, h - sy - ch, cw, ch);
    // Painting has to end before the canvas is taken as the box's picture.
    dc.end();
    box.SetPicture(box.Image());
}

int32_t MakeHtmlThumb(HtmlWorkArea& work, HtmlFileInfo& info, int32_t FID, int32_t FrameStyle)
{
    FileRec rec;
    if (FID < 0 || FL_GetRec(rec, FID) != 0) return -1;
    info.FolderPath = GetFolderPath(rec.DID);
    info.FileName = rec.FileName;
    info.FullPath = info.FolderPath + rec.FileName;
    FileInfoRec fi;
    info.FileMemo = FL_GetInfo(fi, FID) == 1 ? fi.FileMemo : std::string();

    PictureBox& box = work.picTmp2;
    DibHandle dib = 0;
    // The handle is released here on both paths that can hold one. A result of 1 without a handle
    // gets the blank box, not the icon.
    const int32_t r = FL_GetSumnail(FID, dib);
    if (r == 1 && dib) {
        DrawFramedThumb(work, dib, FrameStyle);
        KAVREL(PicIO_DibFree)(dib);
    } else if (r == 0) {
        ResizeBlank(box, 32, 32);
        // Blanked again on failure, so nothing of a failed icon attempt stays in the box.
        if (DrawFileIcon(info.FullPath, box) != 0) ResizeBlank(box, 32, 32);
    } else {
        if (dib) KAVREL(PicIO_DibFree)(dib);
        ResizeBlank(box, 32, 32);
    }
    box.SetPicture(box.Image());
    return 0;
}

void TellSourceKept(const std::string& path)
{
    platform::MsgBox(platform::PathForPeople(path) + " はこのアルバムの元のファイルのため上書きできません。HTMLファイルの作成を中止します。",
                     platform::vbOKOnly | platform::vbCritical);
}

bool GiveUpSave(const std::string& path)
{
    return platform::MsgBox(platform::PathForPeople(path) + " への保存ができません。再試行しますか？", platform::vbOKCancel | platform::vbCritical) ==
           platform::vbCancel;
}

int32_t SaveThumbFile(const std::string& path, PictureBox& box, int32_t ThumbType, int32_t quality)
{
    for (;;) {
        int32_t r = -1;
        if (ThumbType == 0) r = SavePicBoxJpg(box, path, quality, false);
        else if (quality == 0) r = SavePicBoxPng(box, path);
        else r = SavePicBoxPng256(box, path);
        if (r == 0) return 0;
        if (GiveUpSave(path)) return -1;
    }
}

bool SameHtmlEntry(const std::string& winPath1, const std::string& winPath2)
{
    const std::string a = platform::HostPath(winPath1), b = platform::HostPath(winPath2);
    platform::host::EntryStat sa, sb;
    return !a.empty() && !b.empty() && platform::host::StatPath(a, sa) == 0 && platform::host::StatPath(b, sb) == 0 &&
           sa.device == sb.device && sa.inode == sb.inode;
}

int32_t CopyPicFile(const std::string& target, const std::string& source)
{
    // The paths are compared again on every retry, as the disk may have changed while the question
    // was open.
    for (;;) {
        // A copy onto its own source (the same entry) is already there: nothing is replaced.
        if (SameHtmlEntry(target, source)) return 0;
        const std::string to = platform::HostPath(target), from = platform::HostPath(source);
        // A path without a host form counts as a failed copy and leads to the same question.
        if (!to.empty() && !from.empty() && platform::host::CopyFile(from, to, true) == 0) return 0;
        if (GiveUpSave(target)) return -1;
    }
}

// ---------------------------------------------------------------- the run's sources

void HtmlSources::Clear()
{
    hostPaths_.clear();
    entries_.clear();
}

void HtmlSources::Add(const std::string& winPath)
{
    const std::string host = platform::HostPath(winPath);
    if (host.empty()) return;
    hostPaths_.insert(host);
    platform::host::EntryStat st;
    // This is the entry at the time of the call; a source replaced later by a new file is still
    // held by its path.
    if (platform::host::StatPath(host, st) == 0) entries_.insert({st.device, st.inode});
}

bool HtmlSources::Holds(const std::string& winPath) const
{
    const std::string host = platform::HostPath(winPath);
    if (host.empty()) return false;
    if (hostPaths_.count(host) != 0) return true;
    // Links followed: a save writes through a symbolic link to the file it names.
    platform::host::EntryStat st;
    return platform::host::StatPath(host, st) == 0 && entries_.count({st.device, st.inode}) != 0;
}

std::string HtmlSources::FreeTarget(const std::string& winPath) const
{
    if (!Holds(winPath)) return winPath;
    const size_t slash = winPath.rfind('\\');
    const size_t dot = winPath.rfind('.');
    // A dot before the last backslash belongs to a folder: "X:\a.b\pic" becomes "X:\a.b\pic (1)",
    // while "X:\a\pic.jpg" becomes "X:\a\pic (1).jpg".
    const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : winPath.size();
    const std::string base = winPath.substr(0, cut), ext = winPath.substr(cut);
    for (int n = 1; n <= 9999; ++n) {
        const std::string candidate = base + " (" + std::to_string(n) + ")" + ext;
        // Free means only that no source is there; another file may already have this name.
        if (!Holds(candidate)) return candidate;
    }
    return {};
}
