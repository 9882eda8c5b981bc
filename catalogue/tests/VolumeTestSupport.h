// Drives with a medium of a chosen kind for the volume tests, and the services a volume test
// scripts: the clock and the message boxes.
#pragma once

#include "DriveTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// A letter mapped to a fresh temporary folder that plays a medium with the given facts.
class MediaDrive {
public:
    // open: the folder lies under /tmp and every user may enter it (tests that drop privileges).
    MediaDrive(char letter, platform::DriveType type, std::string label, uint32_t serial, bool open = false)
        : letter_(letter)
    {
        const char* root = std::getenv("KAVREL_TEST_ROOT");
        std::string tmpl = std::string(open || !root ? "/tmp" : root) + "/media-XXXXXX";
        host_ = ::mkdtemp(tmpl.data());
        if (open) ::chmod(host_.c_str(), 0777);
        facts_.type = type;
        facts_.label = std::move(label);
        facts_.serial = serial;
        facts_.fsName = type == platform::DriveType::CdRom ? "iso9660" : "vfat";
        facts_.totalBytes = 1'000'000;
        Map();
    }
    ~MediaDrive()
    {
        platform::DriveTable::Instance().UnmapTestDrive(letter_);
        std::error_code ec;
        std::filesystem::remove_all(host_, ec);
    }
    MediaDrive(const MediaDrive&) = delete;
    MediaDrive& operator=(const MediaDrive&) = delete;

    platform::VolumeFacts& Facts() { return facts_; }
    // Puts the facts (changed through Facts()) into the drive table: another medium, a label...
    void Map() { platform::DriveTable::Instance().MapTestDrive(letter_, host_, facts_); }
    void Unmap() { platform::DriveTable::Instance().UnmapTestDrive(letter_); }

    std::string Root() const { return std::string(1, letter_) + ":"; }
    std::string Win(std::string_view rel = "") const { return Root() + "\\" + std::string(rel); }
    std::string Host(std::string_view rel = "") const
    {
        std::string h = host_;
        if (!rel.empty()) h += '/';
        for (char c : rel) h += c == '\\' ? '/' : c;
        return h;
    }
    void Put(std::string_view rel, std::string_view bytes) const
    {
        std::ofstream(Host(rel), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Get(std::string_view rel) const
    {
        std::ifstream f(Host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    bool Exists(std::string_view rel) const
    {
        struct stat st {};
        return ::lstat(Host(rel).c_str(), &st) == 0;
    }

private:
    char letter_;
    std::string host_;
    platform::VolumeFacts facts_;
};

// Runs body with the effective user switched to "nobody" when the tests run as root, so that
// permission checks bite.
template <class F>
void AsUnprivileged(F&& body)
{
    const bool root = ::geteuid() == 0;
    if (root && (::setegid(65534) != 0 || ::seteuid(65534) != 0)) std::abort();
    body();
    if (root && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
}
