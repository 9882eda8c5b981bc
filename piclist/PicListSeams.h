// What the picture list reaches beyond its own pane: the background thumbnail queue it reserves
// files on, the measure of file names on its surface, and the in-place rename and the drag of
// files out of the list, which are built later (recording stand-ins until then).
#pragma once

#include <QFont>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class ctlSumCtrl;
class ctlPicList;

// The calls the list makes on its thumbnail queue.
class IPicListQueue {
public:
    virtual ~IPicListQueue() = default;
    virtual void SumnailSet(int32_t FID, int32_t lvl) = 0;
    // SumnailSet of each FID in turn.
    virtual void SumnailSetMany(const std::vector<int32_t>& FIDs, int32_t lvl)
    {
        for (int32_t FID : FIDs) SumnailSet(FID, lvl);
    }
    virtual void SumnailReSet(const std::vector<int32_t>& FIDs, int32_t nFID, int32_t lvl) = 0;
    virtual void SumnailClear() = 0;
};

// The real queue: the list's embedded ctlSumCtrl.
class SumCtrlQueue : public IPicListQueue {
public:
    explicit SumCtrlQueue(ctlSumCtrl& queue) : queue_(queue) {}
    void SumnailSet(int32_t FID, int32_t lvl) override;
    void SumnailSetMany(const std::vector<int32_t>& FIDs, int32_t lvl) override;
    void SumnailReSet(const std::vector<int32_t>& FIDs, int32_t nFID, int32_t lvl) override;
    void SumnailClear() override;

private:
    ctlSumCtrl& queue_;
};

// Every call in order, for the tests of the list.
class RecordingPicListQueue : public IPicListQueue {
public:
    struct Call {
        std::string name; // "SumnailSet", "SumnailReSet" or "SumnailClear"
        std::vector<int32_t> FIDs;
        int32_t lvl = 0;
        bool operator==(const Call&) const = default;
    };
    void SumnailSet(int32_t FID, int32_t lvl) override { calls.push_back({"SumnailSet", {FID}, lvl}); }
    void SumnailReSet(const std::vector<int32_t>& FIDs, int32_t nFID, int32_t lvl) override;
    void SumnailClear() override { calls.push_back({"SumnailClear", {}, 0}); }
    std::vector<Call> calls;
};

// Widths of texts on the list's surface, measured as the sum of their characters' advances, so
// that every prefix of a name is measured in one pass over it. The advance of each UTF-16 unit
// is asked of the font once and kept; a surrogate pair is measured whole on its first unit.
class NameMeasure {
public:
    virtual ~NameMeasure() = default;
    // Advance of the character starting at unit i of the text (0 for a pair's second unit).
    virtual double Advance(const std::u16string& text, size_t i) = 0;
};

class FontNameMeasure : public NameMeasure {
public:
    explicit FontNameMeasure(const QFont& font);
    double Advance(const std::u16string& text, size_t i) override;

private:
    QFont font_;
    std::vector<float> bmp_; // advances of the basic plane, NaN until asked
    std::unordered_map<char32_t, double> other_;
};

// The same width for every character (tests).
class FixedNameMeasure : public NameMeasure {
public:
    explicit FixedNameMeasure(double width) : width_(width) {}
    double Advance(const std::u16string& text, size_t i) override;

private:
    double width_;
};

// The rename in place and the drag of files out of the list. The list calls these at the
// moments the user asks for them; their real answers come with the rename box and the drag.
class IPicListEditing {
public:
    virtual ~IPicListEditing() = default;
    // The user asked to rename the current item (the host's rename command).
    virtual void FileNameChange(ctlPicList& list) = 0;
    // The rename box is to put the old name back and close (the list scrolled or was resized).
    virtual void NameEditCancel(ctlPicList& list) = 0;
    // The pointer left a pressed item with the button held: the drag of the selection starts.
    virtual void StartDrag(ctlPicList& list) = 0;
};

// The list's own rename box and drag of files (the default).
class PicListEditing : public IPicListEditing {
public:
    void FileNameChange(ctlPicList& list) override;
    void NameEditCancel(ctlPicList& list) override;
    void StartDrag(ctlPicList& list) override;
};

// Records the calls by name, in order.
class RecordingPicListEditing : public IPicListEditing {
public:
    void FileNameChange(ctlPicList&) override { calls.push_back("FileNameChange"); }
    void NameEditCancel(ctlPicList&) override { calls.push_back("NameEditCancel"); }
    void StartDrag(ctlPicList&) override { calls.push_back("StartDrag"); }
    int32_t Count(const std::string& name) const;
    std::vector<std::string> calls;
};
