// What Retouch and its scanner helper (retouch_scan_helper) say to each other over the helper's
// channel. Retouch starts the helper as
//     retouch_scan_helper <scanner library file> list
//     retouch_scan_helper <scanner library file> scan <stored source name>
// and the helper answers with messages: a header (kind, payload bytes; host byte order, both
// ends are one machine) and the payload.
//   kSources   int32 status, uint32 count, then per source three texts (uint32 bytes, bytes):
//              the device name, vendor and model.            Both requests, first.
//   kOpened    int32 status of opening the default source.   A scan, second.
//   kFrame     int32 status of the frame's start, then its format, last frame, bytes per line,
//              pixels per line, lines and depth (int32 each).
//   kData      the frame's next bytes.
//   kFrameEnd  int32 status of the frame's end (SANE_STATUS_EOF when it came whole).
//   kClosed    the device and the manager are closed again; the helper ends.
// After the last frame (or a failure) the helper cancels the scan and closes the device and the
// manager by itself. Retouch sends kCancel to stop a scan; the channel's end from Retouch means
// the same. From either, the helper ends within kCloseBound whatever its library does.
// The helper is a program like any other: nothing it sends is trusted.
#pragma once

#include <chrono>
#include <cstdint>

namespace twain::channel {

inline constexpr const char* kHelperProgram = "retouch_scan_helper";

enum Kind : uint32_t { kSources = 1, kOpened = 2, kFrame = 3, kData = 4, kFrameEnd = 5, kClosed = 6 };

struct Header {
    uint32_t kind = 0;
    uint32_t bytes = 0;
};

// The most bytes one message may carry: a data message, and a listing in all.
constexpr uint32_t kMaxData = 64 * 1024;
constexpr uint32_t kMaxListing = 1 << 20;
constexpr uint32_t kMaxSources = 4096;
constexpr uint32_t kMaxText = 4096;
constexpr uint32_t kFrameBytes = 7 * 4;

constexpr char kCancel = 'C';

// How long closing a scan (SANE's cancel, close and exit) may take before the helper is ended:
// a backend's cancel may wait for good (for a reader thread that died holding a lock).
constexpr std::chrono::milliseconds kCloseBound{10000};

} // namespace twain::channel
