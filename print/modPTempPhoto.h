// Preparing a picture for a photo frame: the preview's size cap, fitting to the frame's
// proportions by stretching or cropping, the overlay picture laid over the picture or over the
// frame, the quarter turn, and the loader of the pictures a template names. Every operation
// takes a 24-bit picture by reference, replaces it with a new one when it changes it (freeing
// the old) and leaves it as it is when the new picture cannot be made.
#pragma once

#include "KavrelApi.h"
#include "modPTemp.h"

#include <cstdint>
#include <string>

// Fit modes: 0 fit inside the frame (unchanged here), 1 stretch to the frame's proportions,
// 2 crop to them around the middle. Size caps: 0 none, 1 longer side at most 400 pixels, 2 at
// most 200.
enum FitMode : int32_t { kFitInside = 0, kFitStretch = 1, kFitCrop = 2 };
enum SizeCap : int32_t { kCapNone = 0, kCap400 = 1, kCap200 = 2 };

// The overlay picture last loaded in a job, kept by its name as the template writes it, and
// the template whose folder names without a folder are looked for in.
struct PTempOverlayCache {
    std::string TemplatePath;
    std::string Name;
    DibHandle Dib = 0;
    int32_t Loads = 0; // pictures loaded into the cache in this job
    // Frees the cached picture and forgets its name (the end of a job).
    void Clear();
};

int32_t LimitPhotoSize(DibHandle& dib, int32_t cap);
int32_t FitPhoto(DibHandle& dib, int32_t fit, double frameWidth, double frameHeight);
void RotatePhoto(DibHandle& dib, int32_t rotation, int32_t cap);
// 0, -1 when the overlay cannot be loaded or a picture cannot be made.
int32_t OverlayPhoto(DibHandle& dib, const PTempOverlayRec& overlay, int32_t cap, PTempOverlayCache& cache);
int32_t OverlayPhotoFrame(DibHandle& dib, const PTempOverlayRec& overlay, int32_t cap, double frameWidth,
                          double frameHeight, PTempOverlayCache& cache);
// A picture a template names (BMP, JPEG, PNG, GIF, ICO and the other formats of the system's
// picture reader) as a new 24-bit picture: a name without "\" lies beside the template. 0 when
// the file is missing, unreadable, or larger than a picture may be.
DibHandle LoadPTempPicture(const std::string& name, const std::string& templatePath);
// The same over the file's bytes (for the fuzz target).
DibHandle PTempPictureOfBytes(const std::string& bytes);
