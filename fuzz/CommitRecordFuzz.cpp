// The catalogue's commit record ("KavrelC.dat") on untrusted bytes, through the reader the load
// uses before it acts on a record. A record that reads names only temporaries of the atomic
// writer's form and files a commit may replace, each once, and writes back to the same bytes.
#include "CatalogueCommit.h"

#include "HostFile.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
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
