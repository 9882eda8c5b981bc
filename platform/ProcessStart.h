// The one way Kavrel starts another program. Program, arguments and working folder are the
// host's bytes, handed to the program as they are: a file name that is not UTF-8 (an old
// camera card's, an archive's) reaches it as the very name on the disk, and every argument is
// one item of its argv, never read by a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The program file a bare name (no "/") stands for in the absolute folders of PATH, as a host
// path; "" when no folder holds an executable regular file (or a link to one) of that name.
std::string FindOnPath(const std::string& name);

// Starts a program detached from us: in a session of its own, never our child (nothing of it
// is left for us to reap), with our environment, in the working folder ("" for ours). The
// program is a host path or a bare name found on PATH (FindOnPath); its argv[0] is the program
// as given, followed by the arguments. The started process's id, 0 when nothing ran: the
// program was not found or could not be run, the working folder could not be entered, or a
// text holds a NUL byte (no argv item can carry one).
int64_t StartDetached(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workingFolder = std::string());

} // namespace platform
