// The requests to end that reach the program from outside as signals: SIGTERM (a log-out, the
// system going down, `kill`), SIGHUP (its terminal went away) and SIGINT (Ctrl+C in it). They
// are turned into one call on the user-interface thread, from its message loop, so the
// program ends through its own shutdown and never in the middle of something it was writing.
#pragma once

#include <functional>

namespace platform {

// From now on each of the three signals calls onQuit(signal number) on the thread that called
// this, once its message loop runs. A second call replaces the handler.
void WatchQuitSignals(std::function<void(int)> onQuit);
// The signals get their default actions again.
void StopWatchingQuitSignals();

} // namespace platform
