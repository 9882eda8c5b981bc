// The program table: the programs with which files are opened. Two fixed rows, 0 the
// desktop's own association and 1 the built-in viewer, and the external programs the user
// registers from ID 100 on. The table lives in the catalogue's main record
// (DataBase.Programs); its slot order is the order of menus and lists.
#pragma once

#include "DataBaseRec.h"

#include <cstdint>
#include <string>
#include <vector>

// A free row: ID -1, window style 4 (normal, not activated), long-name flag 0, empty texts.
void InitProgramRec(ProgramRec& rec);
// A new program under a fresh ID (the larger of 100 and the largest used ID + 1), in the first
// free slot or appended; the row's own ID is ignored. The new ID.
int32_t AddProgram(const ProgramRec& rec);
// Replaces the row with the same ID and gives that ID; an absent ID adds the row (AddProgram).
int32_t SetProgram(const ProgramRec& rec);
// A copy of the ID's row: 0, or -1 (rec untouched) when absent.
int32_t GetProgram(ProgramRec& rec, int32_t id);
// ProgTitle; "" when absent.
std::string GetProgramTitle(int32_t id);
// Exchanges two whole rows: 0, or -1 when either is absent or both are the same slot.
int32_t SwapProgram(int32_t id1, int32_t id2);
// Frees the ID's slot in place; nothing when absent.
void DeleteProgram(int32_t id);
// Slot of the first row with the ID; -1 when none. A negative ID is never found.
int32_t ProgramIndex(int32_t id);
// The IDs of all used rows, 0 and 1 included, in table order; the count (ids gets count + 1
// elements).
int32_t ListProgram(std::vector<int32_t>& ids);

// ---- The launcher ----
//
// Program 0 hands each file to the desktop (with the verb, else the type's default action);
// program 1 opens the files in the viewer window; any other program is started once, directly
// (never through a shell), with one argument per file. Nothing here shows a message.

// The command line as the system words it: ProgPath, a blank, then each of the first n items
// either in double quotes (LongFlg 1) or as it is (the caller's short paths), separated by
// single blanks; "ProgPath " when n is 0. Text only; programs are never started from it.
std::string ProgramCommandLine(const ProgramRec& rec, const std::vector<std::string>& items, int32_t n);
// What an external program is started with: the host path of each of the first n files (n is
// held to the array). With LongFlg 1 every path as given; otherwise a file without a short
// path (one that no longer exists) is left out, where the command line held an empty item.
// A path on no drive has no host form and is left out too.
std::vector<std::string> ProgramArguments(const ProgramRec& rec, const std::vector<std::string>& files, int32_t n);
// What a ProgPath starts, for the platform's starter: the program and the line's own
// arguments. ProgPath is the start of a command line, split by the desktop-entry quoting rules
// (a quoted path with blanks stays one word; a backslash outside quotes is a path separator,
// never an escape). The program is the first word, or, where that names no program and the
// words are unquoted, the first run of words joined by blanks that names one (an unquoted
// path with blanks: "T:\my progs\rec --opt" starts T:\my progs\rec with --opt). A program or
// argument with a drive letter ("T:\...") goes as its host path; a bare name is found beside
// kavrel and then on PATH. Empty when the line names no program that can be found.
std::vector<std::string> ProgramStartLine(const std::string& progPath);

// Starts the program without files: 0 when started or when there is nothing to start (program
// 0; program 1 opens the empty viewer), -1 when the ID is absent or the program cannot start.
int32_t ExecProgram(int32_t id);
// Opens the first n files (full paths) with the program: 0 when everything started, -1 when
// anything failed. The verb is used by program 0 only. WinStyle has no effect here: the
// desktop decides how a started program's window first shows.
int32_t ExecProgramFiles(int32_t id, const std::vector<std::string>& files, int32_t n, const std::string& verb);
