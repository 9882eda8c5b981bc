// The peer of a screen of thumbnails: libvips' own thumbnail call (vips_thumbnail fitted into
// 64 x 64, evaluated into memory) of the same files, inside the benchmark's process, on a thread
// per core the process may run on, the threads sharing the files. A peer, not a floor: Kavrel's
// queue beats it. libvips is started and has thumbnailed one file before any clock starts, so
// that the peer holds no start-up of its own (a vipsthumbnail process spends about half a CPU-second loading libvips' modules before it
// reads a file). Its header stays out of this one: glib's headers use words Qt defines as macros.
#pragma once

#include <string>
#include <vector>

namespace kavrel_bench {

// Starts libvips once (one file per thread, its operation cache off, so that a file thumbnailed
// before is made again) and thumbnails `warm`; false when libvips cannot start or the file
// cannot be made.
bool VipsPeerStart(const char* argv0, const std::string& warm);

// Thumbnails every file on `threads` threads, each taking the next file; false when one failed.
bool VipsPeerThumbnails(const std::vector<std::string>& files, int threads);

void VipsPeerStop();

} // namespace kavrel_bench
