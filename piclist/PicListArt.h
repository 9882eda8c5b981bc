// The pictures built into the picture list: the two 64 x 64 placeholder sheets (on the key
// colour 0x808000, drawn transparent), the five marks and the three hover pointers.
#pragma once

#include <QCursor>
#include <QImage>

#include <cstdint>

// The key colour of the placeholders as a colour value (blue 0x80, green 0x80, red 0).
inline constexpr int32_t kPicListKeyColor = 0x808000;

// 0: a sheet with a pen drawing a line (not read yet); 1: a sheet with a red question mark.
QImage PicListIcon(int32_t index);
// 0 memo (12 x 11), 1 keyword tag (7 x 15), 2 short double bar (10 x 7), 3 tall bar (4 x 24),
// 4 title label (16 x 8).
QImage PicListMark(int32_t index);
// The pointer shown over a mark: 1 memo, 2 keyword, 3 title.
QCursor PicListMouse(int32_t mt);
