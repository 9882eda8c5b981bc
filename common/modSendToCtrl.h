// The user's send-to entries: desktop entries (".desktop" files) in the send-to folder under the
// program folder, each starting a program with the chosen files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fills names from index 0 with the entries' names (without ".desktop"; hidden entries are not
// listed), in name order, followed by one empty element; returns their number. Without a
// send-to folder it returns 0 and leaves names as they were.
int32_t ListSendTo(std::vector<std::string>& names);

// Starts the entry name (without ".desktop") with the files of arguments: full drive-letter
// paths, each in double quotes, joined by blanks. Each file reaches the program as one argument
// of its own, never through a shell. 0 when started; -1 for a missing entry or program, a path
// on no drive, or a working folder that does not exist.
int32_t SendToFile(std::string_view name, std::string_view arguments);
