// The picture comparator: whether a candidate picture looks like a reference picture, judged
// from what the catalogue already holds for both (the average colour of the picture
// information and the stored 256-colour thumbnail), never from the picture files.
//
// Three stages of rising cost; a pair that fails one is rejected without the later ones: the
// average colours, the thumbnail sizes, then the thumbnails pixel by pixel on every second row
// and column, repeated with the reference mirrored when the mirror mode asks for it.
//
// The prepared reference (its average HSV, thumbnail bytes and the HSV of each palette entry)
// stays in a cache keyed by the thumbnail ID, since the search compares one reference with many
// candidates in a row.
#pragma once

#include "DataBaseRec.h"

#include <array>
#include <cstdint>

// Per channel (0 hue, 1 saturation, 2 value): -1 leaves the channel out of every stage;
// otherwise a similarity percentage (100 allows no difference, 80 a mean difference of 0.2).
using PicTolerances = std::array<int32_t, 3>;

// Mirror mode bits: 1 also tries the reference mirrored left-right, 2 up-down; 3 tries both and
// then both at once.
//
// 0 similar, 1 not similar, -1 when the thumbnail of either picture is not in the store or its
// bytes cannot be read or do not hold the thumbnail the picture information describes (sides of
// at least 1, at most 256 colours, every sampled pixel a colour of the palette). A candidate
// rejected by its average colour gives 1 without its thumbnail being looked up.
int32_t ComparePicture(const PicInfoRec& ref, const PicInfoRec& cand, const PicTolerances& tol, int32_t mode);

// Forgets the prepared reference. Thumbnail IDs are reused after a thumbnail is deleted, so a
// search starts from an empty cache rather than trust one kept from an earlier search.
void ClearRefPicCache();

// ---- Steps of the comparison, open to its tests ----

// The average colour of a record (0 to 10000 per channel) as the byte it stands for:
// round(x × 255 / 10000), halves to even, kept within 0 to 255.
int32_t AverageByte(int32_t level);
// Distance of two hues in whole degrees, 0 to 180: round(a + 360 − b) mod 360, folded at 180.
int32_t HueDistance(double a, double b);
// True while the cache holds a complete reference.
bool RefPicCacheValid();
// The sample count (the excess area's quarter included) at the end of the last pass run.
int64_t LastPassCount();
