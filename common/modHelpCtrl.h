// The help file.
#pragma once

#include <string>
#include <string_view>

class QWidget;

// The program's help file (a drive-letter path, or a bare name when none was found), set at
// start-up; ShowHelp uses it when given none.
extern std::string AppHelpFile;

// Shows the contents of the help file (HTML, whatever its extension) in a help window.
// Without a help file it says so with the information icon; a file that cannot be read is
// reported in a plain message box.
void ShowHelp(QWidget* owner, std::string_view helpFile);
