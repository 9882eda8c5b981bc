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
// Why a file or folder named oldName in folder cannot take newName, typed in place over its name
// (written: the part of newName the person wrote anew, which alone the character check judges):
// what (such as "ファイル名" or "フォルダ名") + "を入力して下さい。" for an empty name, what +
// "には " + the character + " この文字は使えません。", what + "はフルパスで255文字以下でなければ
// なりません。" past 255 UTF-16 units of the full path, "指定された名前は既に存在しています。" when
// another entry has the name. "" when it can take it.
std::string InPlaceNameRefusal(std::string_view what, const std::string& folder, const std::string& oldName,
                               const std::string& newName, std::string_view written);
// The runtime's description of a failure the disk gave (an errno value), as messages show it:
// not found, may not write, disk full, out of memory, device I/O, else the general access error.
// Empty for 0.
std::string DiskErrorText(int error);
// Creates one folder, no parents. True when the creation FAILED, false when it was made.
bool DiskMakeDir(std::string_view path);
