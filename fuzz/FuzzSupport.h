// Helpers the fuzz targets share: inputs handed to readers that take a file name, a folder of the
// fuzzer's own, the check of a decoder from one file to another, and of a read asked to stop.
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DibCore.h"
#include "ReadStop.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace kavrel_fuzz {

// An in-memory file, named through /proc, that holds one input at a time.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) : fd_(memfd_create(name, 0))
    {
        if (fd_ < 0) std::abort();
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    // The file holds exactly these bytes afterwards.
    void Set(const uint8_t* data, size_t size) const
    {
        if (ftruncate(fd_, 0) != 0 || (size && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size))) std::abort();
    }

    const char* Path() const { return path_.c_str(); }

private:
    int fd_;
    std::string path_;
};

// A file name of this process in the temporary folder: kavrel-<tag>-fuzz-<pid>-<name>.
inline std::string Scratch(const char* tag, const char* name)
{
    const char* dir = getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/kavrel-" + tag + "-fuzz-" + std::to_string(getpid()) + "-" + name;
}

// A folder of this process's own under /tmp, removed at exit. It is also the settings store and
// the data folder (XDG_CONFIG_HOME, XDG_DATA_HOME): the drive table keeps its letters there,
// never in the user's store. Call it from LLVMFuzzerInitialize, before anything reads them.
inline const std::string& OwnFolder()
{
    // Never destroyed, so that it is still there when the removal runs at exit.
    static const std::string* folder = nullptr;
    if (!folder) {
        char tmpl[] = "/tmp/kavrel-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        folder = new std::string(tmpl);
        ::setenv("XDG_CONFIG_HOME", tmpl, 1);
        ::setenv("XDG_DATA_HOME", tmpl, 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
    }
    return *folder;
}

// The file holds exactly these bytes afterwards.
inline void WriteWhole(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view Bytes(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// Decodes the input, written to the file `in`, into the file `out`: the decoder must fail
// cleanly (-1 and no output file) or write exactly the length the header states in bytes 12
// to 15.
inline void CheckFileDecoder(int32_t (*decode)(const char* outPath, const char* inPath), const std::string& in,
                             const std::string& out, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f) return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ::unlink(out.c_str());
    const int32_t r = decode(out.c_str(), in.c_str());
    struct stat st {};
    const bool exists = ::stat(out.c_str(), &st) == 0;
    if (r == 0) {
        if (!exists || size < 16) std::abort();
        const uint32_t plain = data[12] | data[13] << 8 | data[14] << 16 | uint32_t(data[15]) << 24;
        if (static_cast<uint64_t>(st.st_size) != plain) std::abort();
    } else if (r != -1 || exists) {
        std::abort();
    }
}

// The check of a whole read asked to stop at its n-th ask (n from the input): `read` runs it
// with the request and answers its picture (0 or one the caller owns, freed here) and whether
// it says it was stopped. A read that reaches the n-th ask gives no picture and says so; one
// that ends before it gives exactly `whole`, the picture (or 0) of the read without a request.
// Run under the sanitizers, a stop at every point must leave nothing behind.
template <class Read>
void CheckStoppedRead(const uint8_t* data, size_t size, DibHandle whole, Read read)
{
    kavrel::StopAtAsk stop(1 + (size > 0 ? data[size - 1] % 64 : 0));
    bool said = false;
    const kavrel::DibPtr got(read(stop, said));
    if (stop.Came()) {
        if (got || !said) std::abort();
        return;
    }
    if (said || bool(got) != bool(whole)) std::abort();
    if (got) {
        const int64_t bytes = kavrel::DibTotalSize(kavrel::DibHeader(got.get()));
        if (bytes != kavrel::DibTotalSize(kavrel::DibHeader(whole)) ||
            std::memcmp(reinterpret_cast<const void*>(got.get()), reinterpret_cast<const void*>(whole),
                        static_cast<size_t>(bytes)) != 0)
            std::abort();
    }
}

} // namespace kavrel_fuzz
