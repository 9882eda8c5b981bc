// The album table: named, coloured lists of catalogue folders that the user gathers in the
// folder tree, with their search mode and which of their folders were open. Albums keep their
// display order in the table; an album ID (AID) is never given out twice while its album exists.
#pragma once

#include "DataBaseRec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Album colours; the dialog shows them in this order.
enum AlbumColor : int32_t { AlbumGreen = 0, AlbumBlue, AlbumRed, AlbumYellow, AlbumPink, AlbumWhite, AlbumBlack };
// Search modes; any other value means never searchable (the dialog writes 2).
constexpr int32_t kAlbumSearchAlways = 0;
constexpr int32_t kAlbumSearchWhileOpen = 1;
constexpr int32_t kAlbumSearchNever = 2;

// New album with colour 0, closed, search mode 0 and no folders: its AID.
int32_t CreateAlbum(std::string_view name);
// 1 removed (later albums move up one place); 0 unregistered.
int32_t DeleteAlbum(int32_t AID);
// 0: the two albums exchange their places; -1 when either is unregistered.
int32_t SwapAlbum(int32_t AID1, int32_t AID2);
int32_t RenameAlbum(int32_t AID, std::string_view name);
std::string GetAlbumName(int32_t AID);
// 0..6 as stored; -1 unregistered.
int32_t GetAlbumColor(int32_t AID);
int32_t SetAlbumColor(int32_t AID, int32_t color);
// 0 for an unregistered album.
int32_t GetAlbumSearchMode(int32_t AID);
int32_t SetAlbumSearchMode(int32_t AID, int32_t mode);
bool GetAlbumOpen(int32_t AID);
int32_t SetAlbumOpen(int32_t AID, bool open);
// Searchable now: mode 0, or mode 1 while open.
bool IsAlbumSearch(int32_t AID);
// 1 appended; 0 already listed; -1 unregistered album or negative DID.
int32_t AddAlbumDID(int32_t AID, int32_t DID);
// 1 first occurrence removed; 0 not listed; -1 unregistered.
int32_t DelAlbumDID(int32_t AID, int32_t DID);
// Number of albums the folder was removed from.
int32_t DelAlbumDIDAll(int32_t DID);
// 0 exchanged; -1 unregistered album or a folder not listed.
int32_t SwapAlbumDID(int32_t AID, int32_t DID1, int32_t DID2);
// The folder count, DIDs sized count + 1 and filled; -1 unregistered (DIDs untouched).
int32_t GetAlbumDIDs(int32_t AID, std::vector<int32_t>& DIDs);
// Number of albums, AIDs in table order (sized count + 1).
int32_t ListAlbum(std::vector<int32_t>& AIDs);
int32_t ListSearchAlbum(std::vector<int32_t>& AIDs);
// Distinct folders over all albums, over the searchable ones, over the others; the array is
// left as it was when no album qualifies.
int32_t ListAlbumDID(std::vector<int32_t>& DIDs);
int32_t ListSearchAlbumDID(std::vector<int32_t>& DIDs);
int32_t ListNoSearchAlbumDID(std::vector<int32_t>& DIDs);
// Open-folder texts.
void ClearAlbumOpenDIDs();
void SetAlbumOpenDIDs(int32_t AID, const std::vector<int32_t>& DIDs, int32_t n);
// Folders read from the album's open-folder text; 0 when unregistered or unreadable.
int32_t GetAlbumOpenDIDs(int32_t AID, std::vector<int32_t>& DIDs);

// ---- Internals ----

void InitAlbumRec(AlbumRec& rec);
// Slot of an AID among the first count slots; -1 when none (negative AIDs never match).
int32_t GetAlbumIndex(int32_t AID);
bool IsAlbumSearchIdx(int32_t index);
// "OF0:2:5:12:" for the folders 5 and 12; "" for n below 1.
std::string MakeOpenDIDText(const std::vector<int32_t>& DIDs, int32_t n);
// The folders of an open-folder text, DIDs sized to what was read; 0 for "" and any text that
// does not begin "OF0:<n>:" with n of 1 or more. The array is sized by the fields present, not
// by the count the text claims; a field that is not a number ends the reading.
int32_t ParseOpenDIDText(std::string_view text, std::vector<int32_t>& DIDs);
