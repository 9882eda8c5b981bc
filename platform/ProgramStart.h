// Starting outside programs with a list of arguments. A program is started directly, never
// through a shell: every argument reaches it as one item of its argv, whatever blanks, quotes
// or "$" it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The program file a command names, as a host path: an absolute path as it is; a bare name
// (no "/") beside the running program, then in the folders of PATH. "" when that is not an
// executable regular file (or a link to one), and for a relative path with a folder part.
std::string FindProgram(const std::string& command);

// Starts the program (a host path or a bare name, found as FindProgram finds it) detached, in
// the current folder, with the arguments: the started process's id, 0 when the program is not
// found or could not be started.
int64_t StartProgram(const std::string& command, const std::vector<std::string>& args);

// The folder of the running program's file, as the host names it; "" when the host does not say.
std::string RunningProgramFolder();

} // namespace platform
