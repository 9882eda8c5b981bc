// The program folder: where the catalogue ("DataBase"), the print templates ("PTemp"), the run
// log and the help live. KAVREL_HOME when set, else $XDG_DATA_HOME/kavrel, else
// ~/.local/share/kavrel; a relative setting is taken from the working folder.
#pragma once

#include <string>

namespace platform {

// The host path of the program folder, absolute and without a trailing "/" (unless it is "/").
std::string HostProgramFolder();
// The program folder as the programs see it ("C:\home\me\.local\share\kavrel", "T:\" when it
// is a drive's root); "" when the drive table cannot map it.
std::string ProgramFolder();

} // namespace platform
