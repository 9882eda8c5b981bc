// The bridge to the desktop shell: starting documents and addresses with the programs the
// desktop associates with them, the chooser of the program to open a file with, a file's
// properties, the verbs menus list for a file type and for folders, and new documents made
// from the user's templates.
//
// On this desktop a verb is an application's desktop-file ID ("viewer.desktop") or one of its
// actions ("viewer.desktop:edit"); its caption is the entry's name; a type's default verb is its
// default application. New-document types are the files in the user's Templates folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Start the file (a path, or an address such as "https://…") with the verb, or with the
// type's default action: the started process's id, 0 on failure. The window-style code is
// accepted for the callers' sake; the desktop decides how a program's window first shows.
int32_t ShellExecVerb(std::string_view verb, std::string_view file, int32_t style);
int32_t ShellExecOpen(std::string_view file, int32_t style);
// Asks which of the type's programs opens the file and starts it: process id, 0 when cancelled
// (or nothing to choose from), -1 when the chosen program could not be started.
int32_t ShellOpenWith(std::string_view file);
// Shows the properties of a file or folder: non-zero when a window was opened.
int32_t ShowFileProps(std::string_view path);

// The verbs of the file's type, its default verb first; returns their count. defaultVerb is ""
// when the type has none among its verbs.
int32_t GetFileVerbs(std::string_view file, std::vector<std::string>& captions, std::vector<std::string>& verbs,
                     std::string& defaultVerb);
// The verbs of folders, in the desktop's order.
int32_t GetDirVerbs(std::vector<std::string>& captions, std::vector<std::string>& verbs);

// The new-document types: descriptions and extensions (with their dot), one per extension.
int32_t ListShellNewTypes(std::vector<std::string>& names, std::vector<std::string>& extensions);
// Makes a new document of the extension's type in the folder ("" = the current folder) from
// its template; the new file's path, "" when none was made.
std::string MakeShellNewFile(std::string_view folder, std::string_view extension);
