/*
 * Puts a picture on the clipboard by way of the main window's work box. Both entry points bring
 * the picture into that box as its Picture, have PutBoxPicture turn it into a DIB and hand it
 * over, and then shrink the box again. The box is shared, so its former contents are lost.
 */
#include "modClipBoard.h"

#include "Clipboard.h"
#include "Dib.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "PictureSeams.h"
#include "modPicIO.h"
#include "modPicLoad.h"

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// The work box's picture onto the clipboard as a packed picture.
bool PutBoxPicture(PictureBox& box)
{
    const DibHandle dib = PictureToDib(box.Picture());
    if (!dib) return false;
    const int64_t bytes = DibTotalSize(dib);
    // The result is kept so that the DIB is freed on success and failure alike.
    const bool ok = platform::PutDibOnClipboard(reinterpret_cast<const uint8_t*>(dib), static_cast<size_t>(bytes));
    KAVREL(PicIO_DibFree)(dib);
    return ok;
}

// The work box back to its resting state: 1 × 1 at its place, no picture.
void ShrinkWorkBox(PictureBox& box)
{
    box.Move(box.Left(), box.Top(), 1, 1);
    box.SetPicture(QImage());
}

} // namespace

int32_t CopyFileToClipboard(int32_t FID)
{
    if (FID < 0) return -1;
    IFileTableSeam& table = FileTable();
    PicInfoRec rec{};
    if (table.FL_GetPicInfo(rec, FID) < 1) return -1;
    if (!table.IsFIDExist(FID)) return -1;
    const std::string path = table.FL_GetPath(FID);
    if (path.empty()) return -1;
    PictureBox& box = MainWindow().picTmp();
    int32_t result = -1;
    try {
        const DibHandle dib = LoadPicByType(path, rec, kWhite);
        // Returning here skips the shrinking, as the work box has not been touched yet.
        if (!dib) return -1;
        const int32_t drawn = DrawDibToPicBox(box, dib);
        KAVREL(PicIO_DibFree)(dib);
        if (drawn != 0) {
            // PutBoxPicture reads Picture(), so what was drawn has to become the picture first.
            box.SetPicture(box.Image());
            if (PutBoxPicture(box)) result = 0;
        }
    } catch (...) {
        result = -1;
    }
    ShrinkWorkBox(box);
    return result;
}

int32_t CopyPicBoxToClipboard(PictureBox& box)
{
    PictureBox& work = MainWindow().picTmp();
    int32_t result = -1;
    try {
        if (box.ScaleWidth() > 0 && box.ScaleHeight() > 0) {
            work.Move(work.Left(), work.Top(), box.ScaleWidth(), box.ScaleHeight());
            work.SetPicture(box.Image());
            if (PutBoxPicture(work)) result = 0;
        }
    } catch (...) {
        result = -1;
    }
    // Reached after an exception too.
    ShrinkWorkBox(work);
    return result;
}
