// The window thread's waits on the print service (CUPS). A service may take the connection and
// never answer, or stop answering halfway: every question to it, and every document sent to it,
// runs on a thread of its own while the windows paint. Input to the windows is held back
// meanwhile; a wait of over a second shows a small window with "キャンセル", which gives up the
// wait at once (what was left behind ends on its own thread). The wait itself is the program's
// shared one (common/ServiceWait.h); what is print's own is here: the work's thread, which asks
// the print server the user set, the bookkeeping of work given up, and the bound.
#pragma once

#include <cstdint>
#include <functional>

class ServiceWaitWindow;

// How long a question to the print service waits for each of its steps (to connect, for each
// part of an answer) before the service counts as not answering.
int32_t PrintServiceWaitMs();
// For tests: the wait of each step (0: the program's own again). Defined only in the test build
// of PrinterBackend.cpp (KAVREL_TEST_HOOKS, cmake/KavrelTestHooks.cmake).
void SetPrintServiceWaitForTests(int32_t ms);

// Runs work on a thread of its own, which asks the print server this thread asks, and waits for
// it with the windows painted; the wait window is "fomPrintWait". True when the work ended; false
// when the user gave up or the window waited for closed (the work ends later on its own thread:
// it must own all it uses, and its results are not to be read).
// Without an application's event loop on this thread the work runs here.
bool AwaitPrintService(std::function<void()> work);

// The wait window of the wait going on, null when there is none or it is not shown yet.
ServiceWaitWindow* PrintServiceWaitWindow();

// Tries work on a thread of its own, which asks the print server this thread asks, again and
// again until it says it is done (true): first after one of the service's waits, then at
// doubling spacing up to half a minute, for ten minutes at most. Each try is given the bound of
// each of its waits on the service. Nobody waits for it; the program's end stops it between
// tries, after one last try within the end's own wait.
void KeepTryingPrintServiceWork(std::function<bool(int32_t waitMs)> tryOnce);

// Stops the work tried again between its tries, and waits for the work of waits given up to
// end, at most a few of the service's waits (the program's end waits for it a moment only).
void FinishAbandonedPrintServiceWork();

// The program's end (at the application's aboutToQuit): gives the work tried again one last try
// and stops it, waits a moment, never long, for it and the work of waits given up, and leaves
// what still runs to end with the program.
void EndPrintServiceWork();
