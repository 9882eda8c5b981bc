// The catalogue saved while the session goes on, so that a kill or a power cut loses at most
// the last few seconds of work and never leaves a record tied to a name the disk no longer
// holds: once the changes have settled (none for kSettleMs while nothing is at work), and at
// the end of every command that changes files on disk. The save is the exit's writing (the
// settings and the six files, each file either old or new), without the unlock; the exit save
// stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

class CatalogueAutoSave {
public:
    // How long the catalogue must rest before a save.
    static constexpr int64_t kSettleMs = 3000;
    // The longest a change waits for the catalogue to rest: steady work (a change every second
    // for an hour) is saved at least this often, so that a kill never loses more of it.
    static constexpr int64_t kLongestWaitMs = 30000;

    // One save: 0 done, else what failed (kSaveFailedSettings, kSaveFailedFiles of modDataBase.h).
    using SaveFn = std::function<int32_t()>;
    // A failure the session has not been told of yet: true to try again at once.
    using ReportFn = std::function<bool(int32_t kind)>;
    // True while something that changes the catalogue in a stream is at work (the thumbnail
    // queue), so that the save waits for it to rest instead of running between its ticks.
    using BusyFn = std::function<bool()>;

    // The defaults: SaveCatalogueNow, and the exit save's retry question (AskSaveAgain).
    explicit CatalogueAutoSave(SaveFn save = {}, ReportFn report = {});

    void SetBusy(BusyFn busy);

    // The settle timer's call, with now in milliseconds of any steady clock. Saves (true) when the
    // catalogue changed since the last save, the last change seen is at least kSettleMs old (or
    // the first unsaved one kLongestWaitMs old) and nothing is at work: no busy flag (a search, a backup, the optimise), no file command
    // under way, nothing the busy function names. A failed save is tried again only after a
    // further change or at a command's end.
    bool Poll(int64_t nowMs);
    // The end of a command that changed files on disk: saves at once when the catalogue changed.
    bool SaveIfChanged();
    // The catalogue as it is now counts as saved (after the load).
    void MarkSaved();
    // Changes not yet saved.
    bool Pending() const;
    // Completed saves, for the window's tests.
    int32_t Saves() const { return saves_; }

private:
    bool Save();

    SaveFn save_;
    ReportFn report_;
    BusyFn busy_;
    uint64_t seen_ = 0;
    uint64_t saved_ = 0;
    uint64_t failed_ = 0;
    bool hasFailed_ = false;
    int64_t changedAt_ = 0;
    int64_t pendingSince_ = 0; // when the first change after the last save was seen
    bool saving_ = false;
    int32_t saves_ = 0;
    // The failure kinds already reported: each is reported once, not at every later attempt,
    // until a save goes through again.
    std::set<int32_t> reported_;
};

// The instance the ends of commands reach (the main window's); nullptr: none, and a command's
// end saves nothing. Returns the one replaced.
CatalogueAutoSave* InstallCatalogueAutoSave(CatalogueAutoSave* autosave);
CatalogueAutoSave* InstalledCatalogueAutoSave();

// Held by a command that changes files on disk for the whole of its run, from before its first
// change on disk to after the catalogue was told the last one: the settle save waits while one
// is under way (a save mid-way would write records the disk is about to leave behind), and the end of
// the outermost one saves at once when the catalogue changed.
class CatalogueCommand {
public:
    CatalogueCommand();
    ~CatalogueCommand();
    CatalogueCommand(const CatalogueCommand&) = delete;
    CatalogueCommand& operator=(const CatalogueCommand&) = delete;
};

bool IsCatalogueCommandOpen();
