// What the file-command helper and the tests that kill it share: the test drive X: both map,
// and the catalogue folders they work in.
#pragma once

#include "DriveTable.h"

// The facts of drive X: in both processes, so that both find the same volume in the catalogue.
inline platform::VolumeFacts CommandDriveFacts()
{
    platform::VolumeFacts facts;
    facts.type = platform::DriveType::Fixed;
    facts.label = "KILLS";
    facts.serial = 0x4B1C;
    facts.fsName = "ext4";
    facts.totalBytes = 1'000'000'000;
    return facts;
}
