// The folder tree's own 16 x 16 pictures, drawn in code on the teal key colour 0x808000 (red 0,
// green 128, blue 128), which stays transparent when they are drawn: the row pictures by number
// (folders, drives, the small open marks, computer, search results, recycle bin, albums of
// seven colours) and the eight tree-line pictures.
#pragma once

#include <QImage>

#include <cstdint>

// The key colour as a colour value (red + green x 256 + blue x 65536).
inline constexpr int32_t kTreeKeyColor = 0x808000;
// Width and height of every picture.
inline constexpr int32_t kTreePictureSize = 16;

// The row picture of a number: 0 closed folder, 1 open folder, 2 CD-ROM drive, 4 removable
// drive, 6 network drive, 8 fixed disk, 10 and 11 the small closed and open folder marks,
// 12/13 computer, 14/15 search results, 16/17 empty and full recycle bin, 100 + 2c and
// 101 + 2c the closed and open album of colour c (0 to 6). Any other number: a null image.
const QImage& TreeIcon(int32_t no);

// Tree-line picture q (0 to 7): branch with plus box, branch with minus box, last branch with
// plus box, last branch with minus box, vertical line, blank, branch, last branch.
const QImage& TreeLineOrg(int32_t q);
