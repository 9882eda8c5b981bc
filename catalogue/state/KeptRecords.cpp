/*
 * Keeps two lookups, file records by FID and a set of folder DIDs, which SetKeptRecords replaces
 * whole and the queries only read.
 */
#include "KeptRecords.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

std::unordered_map<int32_t, KeptFileRecord> g_files;
std::unordered_set<int32_t> g_folders;

} // namespace

void SetKeptRecords(std::vector<KeptFileRecord> files, std::vector<int32_t> folders)
{
    g_files.clear();
    // Negative IDs are left out; of two records with one FID the later wins.
    for (KeptFileRecord& r : files)
        if (r.FID >= 0) g_files[r.FID] = std::move(r);
    g_folders.clear();
    for (int32_t DID : folders)
        if (DID >= 0) g_folders.insert(DID);
}

bool IsKeptFile(int32_t FID, int32_t DID, const std::string& name)
{
    if (g_files.empty()) return false;
    const auto it = g_files.find(FID);
    // Names are compared byte for byte, so a difference in case alone is no match.
    return it != g_files.end() && it->second.DID == DID && it->second.name == name;
}

bool IsKeptFolder(int32_t DID) { return !g_folders.empty() && g_folders.count(DID) != 0; }

bool AnyKeptRecords() { return !g_files.empty() || !g_folders.empty(); }
