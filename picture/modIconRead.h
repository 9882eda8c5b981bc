// File and drive icons: a file's icon found through its type as the desktop registers it, drawn
// as a 32 x 32 tile into a picture box, with a cache of icon sources (by path) and one of drawn
// tiles, so that a screen of list cells reads no desktop database or icon file again; the
// 16 x 16 drive icons as a colour image and a 1-bit mask, and such a pair drawn with a fading.
//
// An icon source is an icon file and an index in it, and a kind: 0 draws that icon, 1 draws a
// blank page with the small icon of the program that opens the file. An icon file is a name of
// the icon theme, an icon file (".ico" by its nearest image, ".png", ".svg") by a Windows path
// or, as desktop entries name them, a host path, a program a type's default application runs
// (its entry's icon), or "shell32.dll": icon 2 the generic program, icon 0 the generic document
// (the theme's "application-x-executable" and "text-x-generic", else our own pictures). Icons
// inside ".exe" and ".dll" files are not read.
//
// Everything runs on the user-interface thread.
#pragma once

#include "KavrelApi.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

class PictureBox;

// The file's 32 x 32 tile in the box (resized to 32 x 32 where it stands) on BackColor (a colour
// value or a system colour), through both caches. A missing program file (a name ending in
// ".exe", ExistFlg false) shows the generic program icon. 0 drawn, -1 failed.
int32_t DrawListFileIcon(const std::string& path, PictureBox& box, int32_t BackColor, bool ExistFlg);
// The file's icon in the box (resized to 32 x 32), on the box's own background, without the
// tile cache. 0 drawn, -1 failed.
int32_t DrawFileIcon(const std::string& path, PictureBox& box);
// The file's type: its open command (the Exec line of the type's default application, "" when
// none) is returned; the icon file and index of its icon (a theme name the theme holds, else
// "" and 0) and the type's description. A folder is of type "inode/directory"; a file takes its
// type from its name's extension only; a name without extension, or an unknown one, gives all
// results empty.
std::string GetFileTypeInfo(const std::string& path, std::string& iconFile, int32_t& iconIndex, std::string& typeName);
// Frees every cached tile and forgets every cached source.
void ClearIconCache();

// Draws a 16 x 16-style image and its 1-bit mask (white transparent, black opaque) at (x, y) of
// the target, fading by percent: with g = 255 × (100 - percent) / 100 halves to even, every
// channel of an opaque pixel becomes (target AND g) OR (image AND NOT g); transparent pixels
// stay. 1 drawn; 0 when a DIB is missing or unreadable or the mask is smaller than the image.
int32_t DrawMaskedDib(QImage& target, int32_t x, int32_t y, DibHandle imageDib, DibHandle maskDib, int32_t percent);
// The small (16 x 16) icon of an icon file as a 24-bit image of the icon on black and a 1-bit
// mask, white where the icon's alpha is below 128; new DIBs the caller frees. 1 made; 0 when
// the file holds no such icon (the outputs are left as they were).
int32_t ExtractSmallIconDib(DibHandle& imageDib, DibHandle& maskDib, const std::string& iconFile, int32_t iconIndex);
// A packed DIB of a bitmap's top-left width x height pixels at 1 bit (black and white, each
// pixel the nearer of the two) or 24 bits, its header stating the image size
// ((bits x width \ 8 + 3) \ 4 x 4 x height). 0 for another depth or on failure.
DibHandle BitmapToDib(const QImage& bitmap, int32_t width, int32_t height, int32_t bits);

// The icon text of a type as an icon file and index: "x.exe,1" → "x.exe", 1; "lib.dll,-103" →
// "lib.dll", -103; a comma and one to five digits (a minus sign before them too) end an index,
// anything else is the file itself with index 0; "%1" is the file at path (its own icon).
void ParseIconText(const std::string& iconText, const std::string& path, std::string& iconFile, int32_t& iconIndex);
// The icon source a type without an icon of its own takes from its open command: "" → kind 0,
// "shell32.dll", 0; "%1" → kind 0, the path; else kind 1 and the program: the text between
// leading double quotes, or the command without its trailing file arguments (" %1" … " %9",
// " %*" and the desktop-entry field codes), index 0. Returns the kind.
int32_t ParseIconCommand(const std::string& command, const std::string& path, std::string& iconFile,
                         int32_t& iconIndex);
