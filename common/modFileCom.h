// The catalogue code's names for the disk tests of modStdLib.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool DiskFileExist(std::string_view path);
bool DiskDirExist(std::string_view path);
// The code of CheckFileName for a name someone gives a file or folder; a control character makes
// it 0 as well. Rename code accepts only 3.
int16_t DiskNameCheck(std::string_view name);
// The first character of a name that DiskNameCheck refuses, as a person reads it: one of
// \ : / * ? " < > | as itself, a control character by its picture (a tab as U+2409, as names
// show it) or, where it has none, by its code ("U+0085"). Empty when the name has none.
std::string DiskNameRefusal(std::string_view name);
// The runtime's description of a failure the disk gave (an errno value), as messages show it:
// not found, may not write, disk full, out of memory, device I/O, else the general access error.
// Empty for 0.
std::string DiskErrorText(int error);
// Creates one folder, no parents. True when the creation FAILED, false when it was made.
bool DiskMakeDir(std::string_view path);
