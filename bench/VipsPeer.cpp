/*
 * Makes thumbnails with libvips inside the calling process. VipsPeerStart must succeed first;
 * VipsPeerThumbnails then shares the files among threads through one atomic index, and
 * VipsPeerStop comes last.
 */
#include <vips/vips.h>

#include "VipsPeer.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace kavrel_bench {

namespace {

bool Thumbnail(const std::string& file)
{
    VipsImage* out = nullptr;
    if (vips_thumbnail(file.c_str(), &out, 64, "height", 64, nullptr) != 0) {
        vips_error_clear();
        return false;
    }
    // libvips works lazily, so writing to memory is what computes the pixels.
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    g_object_unref(out);
    g_free(pixels);
    return size > 0;
}

bool started = false;

} // namespace

bool VipsPeerStart(const char* argv0, const std::string& warm)
{
    if (!started) started = VIPS_INIT(argv0) == 0;
    if (!started) return false;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return Thumbnail(warm);
}

bool VipsPeerThumbnails(const std::vector<std::string>& files, int threads)
{
    // Eight threads for three files become three; an empty list still gives clamp a valid range, 1
    // to 1.
    threads = std::clamp(threads, 1, static_cast<int>(std::max<size_t>(files.size(), 1)));
    std::atomic<size_t> next{0};
    std::atomic<bool> good{true};
    auto work = [&] {
        for (size_t i; (i = next++) < files.size();)
            if (!Thumbnail(files[i])) good = false;
        // Each thread's libvips state goes with it.
        vips_thread_shutdown();
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread runs work() too.
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return good;
}

void VipsPeerStop()
{
    if (started) vips_shutdown();
    // Cleared so that a second stop does nothing.
    started = false;
}

} // namespace kavrel_bench
