// A drive letter mapped to a fresh temporary folder for one test: a fixed disk by default, or
// a medium with the facts a test gives (and changes through Facts() and Map()).
#pragma once

#include "DriveTable.h"
#include "HostFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

class TestDrive {
public:
    // open: the folder lies under /tmp and every user may enter it (tests that drop privileges).
    explicit TestDrive(char letter = 'T', bool readOnly = false, bool open = false)
        : TestDrive(letter, FixedFacts(readOnly), open)
    {
    }
    TestDrive(char letter, platform::VolumeFacts facts, bool open = false) : letter_(letter), facts_(std::move(facts))
    {
        const auto root = platform::host::GetEnv("KAVREL_TEST_ROOT");
        std::string tmpl = (open || !root ? std::string("/tmp") : *root) + "/drive-XXXXXX";
        host_ = ::mkdtemp(tmpl.data());
        if (open) ::chmod(host_.c_str(), 0777);
        Map();
    }
    ~TestDrive()
    {
        platform::DriveTable::Instance().UnmapTestDrive(letter_);
        std::error_code ec;
        std::filesystem::permissions(host_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(host_, ec);
    }
    TestDrive(const TestDrive&) = delete;
    TestDrive& operator=(const TestDrive&) = delete;

    platform::VolumeFacts& Facts() { return facts_; }
    // Puts the facts (changed through Facts()) into the drive table: another medium, a label...
    void Map() { platform::DriveTable::Instance().MapTestDrive(letter_, host_, facts_); }
    void Unmap() { platform::DriveTable::Instance().UnmapTestDrive(letter_); }

    // "T:"
    std::string Root() const { return std::string(1, letter_) + ":"; }
    // "T:\" + rel (rel uses "\").
    std::string Win(std::string_view rel = "") const { return Root() + "\\" + std::string(rel); }
    // The host path of rel.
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
    void Dir(std::string_view rel) const { std::filesystem::create_directories(Host(rel)); }
    bool Exists(std::string_view rel) const
    {
        platform::host::EntryStat st;
        return platform::host::StatPath(Host(rel), st, false) == 0;
    }
    char Letter() const { return letter_; }

private:
    static platform::VolumeFacts FixedFacts(bool readOnly)
    {
        platform::VolumeFacts facts;
        facts.type = platform::DriveType::Fixed;
        facts.label = "TEST";
        facts.serial = 0x1234ABCD;
        facts.readOnly = readOnly;
        return facts;
    }

    char letter_;
    std::string host_;
    platform::VolumeFacts facts_;
};

// Runs body with the effective user switched to "nobody" when the tests run as root, so that
// permission checks bite; as another user it runs as that user.
template <class F>
void AsUnprivileged(F&& body)
{
    const bool root = ::geteuid() == 0;
    if (root && (::setegid(65534) != 0 || ::seteuid(65534) != 0)) std::abort();
    body();
    if (root && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
}
