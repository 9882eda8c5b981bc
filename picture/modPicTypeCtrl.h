// The file-type table: which files are pictures, by name alone, and the operations on the
// table's rows. The table lives in the catalogue's main record (DataBase.PicTypes); its slot
// order is the types' priority order.
#pragma once

#include "DataBaseRec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every row of a new or reset record: ID -1 (a free slot), enabled, no standard program, empty
// texts, no patterns and no excluded programs, both arrays holding one element. SpiFlg is kept.
void InitPicTypeRec(PicTypeRec& rec);
// Lower-cases the ASCII letters of every pattern.
void NormPicTypeSfx(PicTypeRec& rec);

// A new type under a fresh ID (the larger of 100 and the largest used ID + 1), in the first
// free slot or appended; the row's own ID is ignored. The new ID.
int32_t AddPicType(const PicTypeRec& rec);
// The row under its own ID: its slot, else the first free one, else appended.
void PutPicType(const PicTypeRec& rec);
// Replaces the row of the same ID and gives that ID; an absent ID adds the row (AddPicType).
int32_t UpdatePicType(const PicTypeRec& rec);
// Frees the ID's slot in place: 0, or -1 when the ID is absent.
int32_t DeletePicType(int32_t id);
// Exchanges two whole rows: 0, or -1 when either is absent or both are the same slot.
int32_t SwapPicType(int32_t id1, int32_t id2);
// A copy of the ID's row: 0, or -1 (rec untouched) when absent.
int32_t GetPicType(PicTypeRec& rec, int32_t id);
// Slot of the first row with the ID; -1 when none. A negative ID is never found.
int32_t PicTypeIndex(int32_t id);
// The IDs of all used rows in table order; the count (ids gets count + 1 elements).
int32_t ListPicType(std::vector<int32_t>& ids);

std::string GetPicTypeName(int32_t id);        // "" when absent
int32_t GetPicTypeEnabled(int32_t id);         // EnableFlg, -1 when absent
int32_t SetPicTypeEnabled(int32_t id, int32_t flag); // 0, -1 when absent
int32_t GetPicTypeProgram(int32_t id);         // StdProg, 0 (the shell association) when absent
std::string GetPicTypePlugin(int32_t id);      // SpiFile of a plug-in row, else ""
// The first used plug-in row naming that plug-in (ASCII letter case ignored); -1 when none.
int32_t FindPluginPicType(std::string_view pluginFile);

// The first used row, enabled or not, with a pattern matching the file's name; -1 when none.
int32_t FindPicTypeOfFile(std::string_view path);
// The same search; 0 when none.
int32_t MatchPicType(std::string_view path);
// The IDs of every enabled row with a matching pattern, in table order: the count; ids then
// holds exactly that many (left as it was when there are none).
int32_t ListPicTypesOfFile(std::vector<int32_t>& ids, std::string_view path);

// A Susie plug-in as the type table is told of it: its file name and its pattern texts, in
// the plug-in manager's order (the table never asks the manager itself).
struct SusiePluginPatterns {
    std::string SpiFile;
    std::vector<std::string> SfxList;
};
// While the setting SusieFlg is on: one row for every plug-in told that no plug-in row names
// yet, "Susie Plugin - " + its file name in upper case, shown by the viewer, with the
// plug-in's patterns (a pattern text holding ";" split into further patterns, appended in
// turn). Added with AddPicType.
void MakeSusiePicTypes(const std::vector<SusiePluginPatterns>& plugins);
