// The keyword classes and keywords of the running catalogue: two tables of the main record whose
// slot order is the order every list shows. A freed slot keeps its place (ID -1) and is taken by
// the next addition; a new ID is the highest in use plus one. Names are stored and compared
// trimmed, exactly (case, widths and kana differ); a class name is unique among the classes, a
// keyword name among all keywords. Which keywords a file carries lives in its file-info record.
#pragma once

#include "DataBaseRec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text without leading and trailing blanks: the ASCII space and the ideographic space
// U+3000, which Japanese input methods type for a blank. Names of classes and keywords, and the
// memo text of the keyword search, are trimmed with it.
std::string TrimSpaces(std::string_view text);

// The free state: ID -1, texts "", integers 0 (a keyword's class -1).
void InitBunruiRec(BunruiRec& rec);
void InitKeyWordRec(KeyWordRec& rec);

// The ID of the class named so (trimmed), adding it in the first free slot (else at the end) when
// there is none; -1 only when no ID is left to give.
int32_t AddBunrui(std::string_view name);
// 0 renamed; -2 a class bears the name already (the class itself too); -1 unregistered class.
int32_t RenameBunrui(int32_t ID, std::string_view name);
// Frees the class's slot; its keywords stay as they are. Nothing for an unregistered ID.
void DeleteBunrui(int32_t ID);
// The class of that name (trimmed); -1 when none.
int32_t FindBunrui(std::string_view name);
// "" for an unregistered ID.
std::string GetBunruiName(int32_t ID);
// The class's slot; -1 when unregistered (a negative ID never finds a free slot).
int32_t BunruiIndex(int32_t ID);
// The number of classes; IDs in slot order (sized count + 1).
int32_t ListBunrui(std::vector<int32_t>& IDs);

// The ID of the keyword named so (trimmed) in any class, which stays where it is; else a new
// keyword of the class (not checked against the class table); -1 only when no ID is left to give.
int32_t AddKeyWord(std::string_view name, int32_t BunruiID);
// 0 renamed; -2 a keyword bears the name already (the keyword itself too); -1 unregistered.
int32_t RenameKeyWord(int32_t ID, std::string_view name);
// 0 moved to the class; -1 when the class or the keyword is unregistered (nothing changes).
int32_t SetKeyWordBunrui(int32_t ID, int32_t BunruiID);
// Frees the keyword's slot; file-info records are not touched (FL_DelKeyWord does that first).
void DeleteKeyWord(int32_t ID);
// The keyword of that name (trimmed) in any class; -1 when none.
int32_t FindKeyWord(std::string_view name);
std::string GetKeyWordName(int32_t ID);
int32_t KeyWordIndex(int32_t ID);
// The number of keywords of the class (a negative class: of all classes); IDs in slot order
// (sized count + 1).
int32_t ListKeyWord(int32_t BunruiID, std::vector<int32_t>& IDs);
// 0: the two records change slots whole; -1 when either is unregistered or both are one.
int32_t SwapKeyWord(int32_t ID1, int32_t ID2);
// Sorts the class's keywords by name (UTF-16 code units; order 0 ascending, else descending)
// within the slots they hold; other slots stay. A negative class sorts the whole table. 0.
int32_t SortKeyWord(int32_t BunruiID, int32_t order);
