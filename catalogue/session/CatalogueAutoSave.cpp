#include "CatalogueAutoSave.h"

#include "CatalogueState.h"
#include "modBackup.h"
#include "modCommandJournal.h"
#include "modDataBase.h"

#include <utility>

namespace {

CatalogueAutoSave* g_installed = nullptr;
int32_t g_commandDepth = 0;

int32_t DefaultSave() { return SaveCatalogueNow(); }

bool DefaultReport(int32_t) { return AskSaveAgain(); }

} // namespace

CatalogueAutoSave::CatalogueAutoSave(SaveFn save, ReportFn report)
    : save_(save ? std::move(save) : SaveFn(DefaultSave)),
      report_(report ? std::move(report) : ReportFn(DefaultReport)),
      seen_(CatalogueChanges()),
      saved_(seen_)
{
}

void CatalogueAutoSave::SetBusy(BusyFn busy) { busy_ = std::move(busy); }

void CatalogueAutoSave::MarkSaved()
{
    seen_ = saved_ = CatalogueChanges();
    hasFailed_ = false;
}

bool CatalogueAutoSave::Pending() const { return CatalogueChanges() != saved_; }

bool CatalogueAutoSave::Poll(int64_t nowMs)
{
    const uint64_t count = CatalogueChanges();
    if (count != seen_) {
        // After a failed save only the settle time brings the next attempt.
        if (seen_ == saved_ || hasFailed_) pendingSince_ = nowMs;
        seen_ = count;
        changedAt_ = nowMs;
    }
    if (seen_ == saved_ || (hasFailed_ && failed_ == seen_)) return false;
    if (nowMs - changedAt_ < kSettleMs && nowMs - pendingSince_ < kLongestWaitMs) return false;
    if (BusyFlg != 0 || IsCatalogueCommandOpen() || (busy_ && busy_())) return false;
    return Save();
}

bool CatalogueAutoSave::SaveIfChanged()
{
    if (!Pending()) return false;
    return Save();
}

bool CatalogueAutoSave::Save()
{
    // The failure question runs the message loop, where the timer may call again.
    if (saving_) return false;
    saving_ = true;
    bool done = false;
    for (;;) {
        const uint64_t count = CatalogueChanges();
        const int32_t kind = save_();
        if (kind == 0) {
            saved_ = count;
            hasFailed_ = false;
            // The disk took it again: a later failure is a new one, and the person hears of it.
            reported_.clear();
            ++saves_;
            // The saved catalogue follows every command that has ended: their journal goes.
            if (g_commandDepth == 0) RetireCommandJournal();
            done = true;
            break;
        }
        failed_ = count;
        hasFailed_ = true;
        // Asked once for each kind of failure; a Yes tries again and may ask again, as the exit
        // save does, a No leaves this kind to the next attempts and to the exit save.
        if (reported_.count(kind) != 0) break;
        bool again = false;
        try {
            again = report_(kind);
        } catch (...) {
        }
        if (!again) {
            reported_.insert(kind);
            break;
        }
    }
    saving_ = false;
    return done;
}

CatalogueAutoSave* InstallCatalogueAutoSave(CatalogueAutoSave* autosave) { return std::exchange(g_installed, autosave); }
CatalogueAutoSave* InstalledCatalogueAutoSave() { return g_installed; }

CatalogueCommand::CatalogueCommand() { ++g_commandDepth; }

CatalogueCommand::~CatalogueCommand()
{
    if (--g_commandDepth > 0) return;
    try {
        // The journal goes once the catalogue on the disk follows the command: after the save,
        // or at once when there was nothing to save. Without a session's save (tests, tools) no
        // one keeps the catalogue on the disk in step, and the journal has no one to wait for.
        if (!g_installed)
            RetireCommandJournal();
        else if (!g_installed->SaveIfChanged() && !g_installed->Pending())
            RetireCommandJournal();
    } catch (...) {
    }
}

bool IsCatalogueCommandOpen() { return g_commandDepth > 0; }
