// A helper program of ours that does one piece of work which may never end (a library call
// that never returns) outside the program's own process: our child, in a process group of its
// own, with a channel (a local stream socket) on its descriptor 3. Whoever gives up on it kills
// it; its end is told by the channel's end. What comes through the channel is the helper's
// word, never trusted: the reader checks every count it reads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class HelperProcess {
public:
    // Starts the program (a host path, or a bare name found as FindProgram finds it: beside the
    // running program first) with the arguments; nullptr when it could not run.
    static std::shared_ptr<HelperProcess> Start(const std::string& program, const std::vector<std::string>& args);
    // Kills the helper when it still runs and reaps it.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Whole writes and reads, from any thread (one reader and one writer at a time). false once
    // the channel is gone (the helper ended or was killed) or broken; a read of fewer bytes than
    // asked before the end is false too.
    bool Send(const void* data, size_t bytes);
    bool Receive(void* data, size_t bytes);
    // Tells the helper that nothing more comes from us (it reads the channel's end).
    void EndSending();
    // Reads and drops what the helper still sends until the channel ends (true) or the bound
    // passes (false).
    bool AwaitEnd(std::chrono::milliseconds bound);
    // Waits at most the bound for the helper's end, without reaping it: true once it has ended
    // (or was reaped). A helper may close its channel and live on; whoever reaps it after its
    // channel's end asks this first, and kills it when the bound passes.
    bool AwaitExit(std::chrono::milliseconds bound);
    // Ends the helper and whatever it started in its group at once (SIGKILL); nothing once reaped.
    void Kill();
    // Waits for the helper's end and reaps it: without bound, so only for a helper that was
    // killed or whose end AwaitExit saw.
    void Reap();
    int64_t Pid() const { return pid_; }

private:
    HelperProcess() = default;
    std::mutex lock_;
    int64_t pid_ = 0;
    int fd_ = -1;
    bool reaped_ = false;
};

// The helper's side (HelperChannel.cpp, library kavrel_helper_channel): the channel its starter
// handed over. Open() takes descriptor 3 (closed on
// exec from then on, so that programs the helper's libraries start do not hold it) and lets a
// write to a channel whose reader is gone fail instead of ending the process. -1 when descriptor
// 3 is no socket.
int OpenHelperChannel();
bool SendOnChannel(int fd, const void* data, size_t bytes);
bool ReceiveOnChannel(int fd, void* data, size_t bytes);

// Helpers started and not yet reaped, in this process.
int LiveHelpers();

} // namespace platform
