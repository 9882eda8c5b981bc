// The help file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// The program's help file (a drive-letter path, or a bare name when none was found), set at
// start-up; ShowHelp uses it when given none.
extern std::string AppHelpFile;

// Shows the contents of the help file (HTML, whatever its extension) in a help window.
// Without a help file it says so with the information icon; a file that cannot be read is
// reported in a plain message box.
void ShowHelp(QWidget* owner, std::string_view helpFile);

// The help that ships with the programs, built into them from the project's help/ folder: the
// contents pages "Kavrel.HLP" and "Retouch.HLP" (HTML) and the pages of the "Help" folder
// beside them, which the contents link to. Names relative to the program folder, "/" between
// folders.
std::vector<std::string> DefaultHelpFiles();
// The bytes of one of them; empty for a name that is not among them.
std::string DefaultHelpFile(std::string_view name);
// Copies every help file missing from the folder (a drive-letter path, the program folder) and
// keeps those already there, edited ones included. The number of files written; -1 when the
// folder cannot be made or a file cannot be written (the files before it stay).
int32_t InstallDefaultHelp(const std::string& folder);
