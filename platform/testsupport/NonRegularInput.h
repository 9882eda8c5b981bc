// The fixture every reader of files is held to: handed a FIFO, a folder or an endless device
// where a file should be, it reports a failure at once instead of waiting for a writer that never
// comes or reading forever.
#pragma once

#include "HostFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace kavrel_test {

struct NonRegularReader {
    std::string name;
    // True when the reader reports a failure for the input's host path.
    std::function<bool(const std::filesystem::path& input)> fails;
    // Where the input has to lie for the reader to find it (a data file of a catalogue, a file
    // beside a picture); empty: anywhere, and the reader is given its path.
    std::function<std::filesystem::path()> at = {};
};

// Runs every reader on a FIFO, a folder and /dev/zero (a link to it where the input has a fixed
// place). A reader still busy after a second fails the case; a FIFO then gets a writer that ends
// at once, so that the test can go on. `out`, when given, must not exist after any case.
inline void ExpectEveryReaderFailsWithinASecond(const std::vector<NonRegularReader>& readers,
                                                const std::filesystem::path& out = {})
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp")) /
                         ("nonregular-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    enum class Kind { Fifo, Folder, Device };
    for (const Kind kind : {Kind::Fifo, Kind::Folder, Kind::Device}) {
        const char* kindName = kind == Kind::Fifo ? "a FIFO" : kind == Kind::Folder ? "a folder" : "/dev/zero";
        for (const NonRegularReader& r : readers) {
            SCOPED_TRACE(r.name + " on " + kindName);
            // Only an entry this fixture places is ever removed: /dev/zero itself is never touched.
            const bool placed = r.at || kind != Kind::Device;
            const fs::path input = r.at ? r.at() : placed ? dir / "input" : fs::path("/dev/zero");
            std::error_code ec;
            if (placed) {
                fs::remove_all(input, ec);
                switch (kind) {
                case Kind::Fifo: ASSERT_EQ(::mkfifo(input.c_str(), 0644), 0) << input; break;
                case Kind::Folder: ASSERT_TRUE(fs::create_directory(input)) << input; break;
                case Kind::Device: fs::create_symlink("/dev/zero", input); break;
                }
            }
            auto result = std::async(std::launch::async, r.fails, input);
            if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
                ADD_FAILURE() << "still waiting after a second";
                // Give the reader a writer that ends at once, so that the test can go on.
                if (kind == Kind::Fifo) std::ofstream{input};
            }
            EXPECT_TRUE(result.get()) << "reported success";
            if (!out.empty()) {
                EXPECT_FALSE(fs::exists(out)) << "an output file was made";
            }
            if (placed) fs::remove_all(input, ec); // a link goes, not what it points to
        }
    }
    fs::remove_all(dir);
}

} // namespace kavrel_test
