// The volume table: every disk, share or medium that holds registered folders, recognised
// again wherever it appears (removable media and discs by their serial number, media without
// one by an identification file "kvserial.dat" or weakly by drive and label, fixed disks and
// shares by their root); presence tests behind two small caches; the user's titles; and the
// drive icon store "ID??????.dat" that keeps the AutoRun.inf icons of discs.
#pragma once

#include "DataBaseRec.h"
#include "KavrelApi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// ---- Volume table ----

// VID of the volume that holds the path: the matching registered one (its drive data
// refreshed) or a new one; -1 when the path has no root.
int32_t AddVolume(std::string_view path);
// Re-reads a registered volume's drive data and, for a disc, its AutoRun icon (into the slot it
// had); 0, or -1 when the VID is not registered.
int32_t RefreshVolume(int32_t VID);
// True when the volume is in its drive now; with useCache a result of the last 10 seconds is
// reused (and its time renewed).
bool IsVolumeOnline(int32_t VID, bool useCache);
// 0 with a copy of the record; -1 when not registered.
int32_t GetVolume(VolumeRec& rec, int32_t VID);
std::string GetVolumeRoot(int32_t VID);
std::string GetVolumeLabel(int32_t VID);
std::string GetVolumeTitle(int32_t VID);
// Stores the title and returns the previous one; "" and nothing stored when not registered.
std::string SetVolumeTitle(int32_t VID, std::string_view title);

// Table position of a VID, -1 when none (a negative VID is never registered).
int32_t VolumeIndex(int32_t VID);
void InitVolumeRec(VolumeRec& rec);
// Fills drive type, root, serial, label, file system and size from what the drive shows now and
// clears the icon fields; VID and title stay. Always 0.
int32_t ReadDriveInfo(VolumeRec& rec, std::string_view root);
// 1 the same volume, 0 a weak match (removable media without serial: same root and label), -1
// different. a's serial decides the case.
int32_t MatchVolume(const VolumeRec& a, const VolumeRec& b);
// Folder test with a cache of its negative answers of the last 3 seconds.
bool IsDirExistCache(std::string_view path, bool useCache);
// Empties both presence caches (a new catalogue, tests).
void ClearVolumeCaches();
// A number that changes whenever ClearVolumeCaches runs (a medium came or went): what a caller
// kept of IsVolumeOnline's answers holds only while it stays the same.
uint64_t VolumeCacheGeneration();

// ---- Identification file ----

// The serial of the medium's "kvserial.dat" (root such as "A:"); 0 when there is no valid file.
int32_t ReadVolSerialFile(std::string_view root);
// Asks the user, then writes a new identification file; its serial, or 0 when none was written.
int32_t MakeVolSerialFile(std::string_view root);
// A new serial drawn from the creation time: never 0, -1, a serial of the table or the
// byte-reverse of one.
int32_t NewVolSerial(double time);
// The serial held by the 32 bytes of an identification file; 0 for anything else.
int32_t DecodeVolSerial(std::string_view bytes);
// The 32 bytes of an identification file.
std::string EncodeVolSerial(double time, int32_t serial);

// ---- Drive icon store ----

// 1 with a new 16 x 16 image (24-bit) and mask (1-bit) read from the store, owned by the
// caller (PicIO_DibFree); 0 when the volume has no stored icon or the slot is unreadable.
int32_t GetVolumeIcon(DibHandle& image, DibHandle& mask, int32_t VID);
// Full path of the icon file the drive's AutoRun.inf names, "" when none; index 0 unless given.
std::string GetAutoRunIcon(std::string_view root, int32_t& index);
// The icon lines of an AutoRun.inf text, as GetAutoRunIcon scans them (a line ends at CR LF,
// at a lone CR or at a lone LF): resolve maps a candidate path to the file found there ("" when
// none).
std::string ScanAutoRunText(std::string_view text, std::string_view root, int32_t& index,
                            const std::function<std::string(const std::string&)>& resolve);
// Renders the icon and writes it to the slot (a new one when slot <= 0): the slot, or -1.
int32_t StoreVolumeIcon(const std::string& file, int32_t index, int32_t slot);
int32_t ReadVolumeIcon(DibHandle& image, DibHandle& mask, int32_t slot);
// Lowest slot from 1 up that no volume record holds.
int32_t NewIconSlot();
// The store file of a slot: DataBasePath + "ID" + slot \ 1000 in six digits + ".dat".
std::string IconDataFile(int32_t slot);
// Writes the bytes at the offset of the file (created when missing): 0, or -1 on any error.
int32_t WriteIconData(std::string_view bytes, const std::string& file, int64_t offset);
// size after reading; -1 when the file is missing, shorter than offset + size or unreadable;
// 0 for a size of 0 or less.
int32_t ReadIconData(std::string& bytes, const std::string& file, int64_t offset, int32_t size);

// Layout of a slot of the icon store.
constexpr int32_t kIconSlotBytes = 920;
constexpr int32_t kIconImageBytes = 808; // 40-byte header + 16 rows of 48 bytes
constexpr int32_t kIconMaskOffset = 807;
constexpr int32_t kIconMaskBytes = 112;  // 40-byte header + 2 colours + 16 rows of 4 bytes
