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
