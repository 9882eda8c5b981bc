// The catalogue's commit record ("KavrelC.dat") on untrusted bytes, through the reader the load
// uses before it acts on a record. A selector byte first: 0 hands the rest over as the whole
// record; 1 seals the rest under the record's magic first, so that the payload's own checks
// (counts, names, targets) are reached past the checksum. A record that reads names only
// temporaries of the atomic writer's form and files a commit may replace, each once, and writes
// back to the same bytes.
#include "CatalogueCommit.h"

#include "HostFile.h"
#include "SealedRecord.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string bytes = data[0] == 1 ? SealRecord("KVCOMMIT", rest) : std::string(rest);
    const auto steps = DecodeCommitRecord(bytes);
    if (!steps) return 0;
    if (steps->empty()) std::abort();
    std::set<std::string> temporaries, targets;
    for (const CommitStep& s : *steps) {
        if (!platform::host::IsSaveLeftoverName(s.temporary) || !IsCommitTarget(s.target)) std::abort();
        if (s.target.find('/') != std::string::npos) std::abort();
        if (!temporaries.insert(s.temporary).second || !targets.insert(s.target).second) std::abort();
    }
    if (EncodeCommitRecord(*steps) != bytes) std::abort();
    return 0;
}
