// The editor's settings: its save options, the last choices of its dialogs, its window placement
// and the file history, kept in memory for the whole run. They are read once at start-up and
// written once when the main window closes, under "Retouch\Settings" of the application
// "Kavrel" that the image manager shares (its own keys are never touched). Every value is text:
// numbers in decimal, flags as "True" and "False". A stored value that does not convert, or lies
// outside what the editor can use, reads as its default.
#pragma once

#include "FormSettingsLink.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct RetouchSettingsRec {
    int32_t JpegQualty = 80;       // 0 to 100
    bool ProFlg = false;           // progressive JPEG
    int32_t BmpQualty = 0;         // 0 full colour, 1 a 256-colour palette
    int32_t PngQualty = 0;
    int32_t TiffQualty = 0;
    bool ResizeAFlg = true;        // resize: keep the aspect ratio
    bool ResizeSFlg = true;        // resize: stretch the picture
    bool ResizeLFlg = true;        // resize: linear interpolation when enlarging
    int32_t FrameMode = -1;        // -1 outside the picture, 0 to 3 inside with a style
    int32_t FrameColor = 0xFFFFFF; // 0x00BBGGRR
    int32_t FrameWidth = 16;       // pixels, 0 to 16383
    int32_t ContAnchor = 128;      // 0 to 255
    int32_t ShadeMode = 0;         // 0 plain blur, else bits 1 hue, 2 saturation, 4 lightness
    int32_t MonoWhite = 0xFFFFFF;
    int32_t MonoBlack = 0;
    int32_t PostQFlg = 7;          // 6 colour reduction, 7 posterisation, 8 reduction with diffusion
    int32_t PostCNum = 16;         // 2 to 256
    int32_t EnbosFlg = 0;          // 0 emboss, 1 engrave
    bool operator==(const RetouchSettingsRec&) const = default;
};

// The main window's normal bounds in twips and its state (0 normal, 1 minimised, 2 maximised);
// a Width below 0: never stored.
using RetouchPlacement = FormPlacement;

// The running editor's settings, placement and file history: History[0 .. nHistory - 1] are
// paths, newest first; History always has one slot more than the count.
extern RetouchSettingsRec RetouchSettings;
extern RetouchPlacement MainWinPlacement;
extern std::vector<std::string> History;
extern int32_t nHistory;

// The program's version bytes for the about window: major div 256, major mod 256, minor,
// revision.
extern std::array<uint8_t, 4> RetouchVersionStamp;

// The most entries the history keeps.
constexpr int32_t kMaxHistory = 5;

inline constexpr const char* kRetouchSection = "Retouch\\Settings";
inline constexpr const char* kMainWinSection = "Retouch\\Settings\\MainWin";
inline constexpr const char* kFileHistorySection = "Retouch\\Settings\\FileHistory";

// Every value to its default, the placement to never stored, the history empty.
void SetDefaultSettings();
// The defaults, then every stored value over them.
void LoadSettings();
// Writes every value; false when the store refused one.
bool SaveSettings();
// Puts a path at the top of the history: an entry equal to it (letter case counts) moves up,
// else the oldest of five is dropped.
void AddHistory(const std::string& path);
