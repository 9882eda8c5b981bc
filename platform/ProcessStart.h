// The one way Kavrel starts another program. Program, arguments and working folder are the
// host's bytes, handed to the program as they are: a file name that is not UTF-8 (an old
// camera card's, an archive's) reaches it as the very name on the disk, and every argument is
// one item of its argv, never read by a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The program file a bare name (no "/") stands for in the absolute folders of PATH, as a host
// path; "" when no folder holds an executable regular file (or a link to one) of that name.
std::string FindOnPath(const std::string& name);

// Whether the host path names a regular file (links followed) that this user may execute.
bool IsExecutableFile(const std::string& hostPath);

// Starts a program detached from us: in a session of its own, never our child (nothing of it
// is left for us to reap), with our environment, in the working folder ("" for ours). The
// program is a host path or a bare name found on PATH (FindOnPath); its argv[0] is the program
// as given, followed by the arguments. The started process's id, 0 when nothing ran: the
// program was not found or could not be run, the working folder could not be entered, or a
// text holds a NUL byte (no argv item can carry one).
int64_t StartDetached(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder = std::string());

// Starts a program as StartDetached does, for a program whose failure the person must hear of
// though it may run as long as a window it opened (a desktop's opener that runs a file manager
// itself): the program is in a session of its own and is never killed by us, but a process of
// ours waits for it and `ended` learns, from the application's event loop once the program
// has ended, whether it exited with 0. Call it on the user-interface thread, with the
// application made. The started process's id, 0 when nothing ran (and `ended` is never called).
int64_t StartWatched(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder,
                     std::function<void(bool succeeded)> ended);

} // namespace platform
