// Pictures onto the clipboard through the main window's work box picTmp: a catalogue file's
// picture, or what a picture box shows. The clipboard gets the bitmap format ("image/bmp", the
// packed picture behind a file header) with an image form beside it.
#pragma once

#include <cstdint>

class PictureBox;

// 0 done; -1 for a negative FID, a file without stored picture information, a missing file,
// an empty path or any failure (nothing is loaded before those checks pass).
int32_t CopyFileToClipboard(int32_t FID);
// 0 done, -1 not.
int32_t CopyPicBoxToClipboard(PictureBox& box);
