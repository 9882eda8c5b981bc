// The scanner source manager itself: SANE's library, loaded through the platform's library door
// at the first need (never linked, so a machine without it runs, with the scanner missing), and
// a session with it. Only the scanner helper (ScanHelper.cpp) holds a session: a backend may
// keep its caller waiting without end, or leave a lock of the process held for good, and a
// process of its own can be ended when the user gives up. Retouch itself only asks whether the
// library is there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace twain {

struct SaneApi;

// Failure codes besides SANE's own status values (SANE_STATUS_*, all positive).
constexpr int32_t kTwainOk = 0;
constexpr int32_t kNoScannerLibrary = -1; // the library (or the helper) is missing, or lacks an entry point
constexpr int32_t kNoSource = -2;         // the manager lists no device
constexpr int32_t kBusy = -3;             // a scan is running already
constexpr int32_t kGivenUp = -4;          // the user stopped waiting for the manager

// The library file (as the platform maps "twain_32.dll"), with every entry point found; loaded
// once per file and kept for the life of the process (the helper's). nullptr when the file
// cannot be loaded or lacks one.
const SaneApi* LoadSaneLibrary(const std::string& file);
// Whether the file loads with every entry point; unloaded again (Retouch's look at start-up).
bool ScannerLibraryThere(const std::string& file);

struct SourceInfo {
    std::string name;   // SANE's device name ("test:0")
    std::string vendor;
    std::string model;
    // What a user reads: vendor and model.
    std::string ProductName() const;
};

// Of a listing, the index of the default source: the stored choice when listed, else 0; -1 for
// an empty list.
int32_t DefaultSourceIndex(const std::vector<SourceInfo>& sources, const std::string& stored);

// One session with the source manager of the library file: sane_init when made, sane_exit when
// it goes.
class SourceManager {
public:
    explicit SourceManager(const std::string& file);
    ~SourceManager();
    SourceManager(const SourceManager&) = delete;
    SourceManager& operator=(const SourceManager&) = delete;

    // kTwainOk when the manager is open, else kNoScannerLibrary or SANE's status.
    int32_t Status() const { return status_; }
    const SaneApi* Api() const { return api_; }
    // The devices the manager finds (local and network), listed at the first call.
    const std::vector<SourceInfo>& Sources();

private:
    const SaneApi* api_ = nullptr;
    int32_t status_ = kNoScannerLibrary;
    bool listed_ = false;
    std::vector<SourceInfo> sources_;
};

} // namespace twain
