// Drives with a medium of a chosen kind for the volume tests.
#pragma once

#include "DriveTable.h"
#include "TestDrive.h"

#include <cstdint>
#include <string>

// A letter mapped to a fresh temporary folder that plays a medium with the given facts.
class MediaDrive : public TestDrive {
public:
    // open: the folder lies under /tmp and every user may enter it (tests that drop privileges).
    MediaDrive(char letter, platform::DriveType type, std::string label, uint32_t serial, bool open = false)
        : TestDrive(letter, MediaFacts(type, std::move(label), serial), open)
    {
    }

private:
    static platform::VolumeFacts MediaFacts(platform::DriveType type, std::string label, uint32_t serial)
    {
        platform::VolumeFacts facts;
        facts.type = type;
        facts.label = std::move(label);
        facts.serial = serial;
        facts.fsName = type == platform::DriveType::CdRom ? "iso9660" : "vfat";
        facts.totalBytes = 1'000'000;
        return facts;
    }
};
