// The run log's restart, as the debug window calls it. Until the program's run log is built,
// RunLogStandIn records the calls; the run log's binding replaces it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RunLogLink {
public:
    virtual ~RunLogLink() = default;
    // Takes the new mode and line limit (writing the mark of the new mode when it is not 0).
    virtual void LogReStart(std::string_view lfnm, int32_t mode, int32_t linecount) = 0;
};

class RunLogStandIn : public RunLogLink {
public:
    struct Call {
        std::string lfnm;
        int32_t mode;
        int32_t linecount;
    };
    std::vector<Call> calls;
    void LogReStart(std::string_view lfnm, int32_t mode, int32_t linecount) override
    {
        calls.push_back({std::string(lfnm), mode, linecount});
    }
};

RunLogLink& RunLogBinding();
RunLogLink* SetRunLogBinding(RunLogLink* link);
