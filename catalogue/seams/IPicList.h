// What the catalogue, the selection delete and the keyword dialogs ask of the picture list. The
// list is built later than the catalogue, so the calls are declared here and the list control
// implements them; the main window hands the list over with SetPicList.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IPicList {
public:
    virtual ~IPicList() = default;
    // Takes the first nFID of FIDs out of the list and has the main window delete them
    // (TrashFlg: to the recycle bin) and drop their catalogue records.
    virtual void DeleteList(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg) = 0;
    // Cancels every pending thumbnail reservation; before a restore.
    virtual void YoyakuClear() = 0;
    // Empties the list and resets its layout and state; after a successful restore.
    virtual void Init() = 0;
    // Re-reads the keyword, memo and title marks of every listed item from the catalogue and
    // redraws; after keywords were deleted.
    virtual void RefreshMarks() = 0;
};

// The picture list; none until the main window sets it.
void SetPicList(IPicList* list);
IPicList* PicList();

// A stand-in that records each call in order, for the tests of its callers.
class RecordingPicList : public IPicList {
public:
    struct Call {
        std::string name;           // "DeleteList", "YoyakuClear", "Init" or "RefreshMarks"
        std::vector<int32_t> FIDs;  // DeleteList: the FIDs it was told to take out
        int16_t TrashFlg = 0;
        bool operator==(const Call&) const = default;
    };
    void DeleteList(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg) override;
    void YoyakuClear() override { calls_.push_back({"YoyakuClear", {}, 0}); }
    void Init() override { calls_.push_back({"Init", {}, 0}); }
    void RefreshMarks() override { calls_.push_back({"RefreshMarks", {}, 0}); }
    const std::vector<Call>& Calls() const { return calls_; }
    // The names of the calls in order, for short checks.
    std::vector<std::string> Names() const;

private:
    std::vector<Call> calls_;
};
