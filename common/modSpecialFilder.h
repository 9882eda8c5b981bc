// The file-system folders behind the system's special-folder numbers.
#pragma once

#include <cstdint>
#include <string>

// The folder of a special-folder number as a drive-letter path; "" when the number has no
// folder (the recycle bin, 10, is virtual), the folder does not exist or lies on no drive.
// 39 pictures, 5 documents, 9 the send-to folder "SendTo" under the program folder.
std::string GetSpecialDir(int32_t folderNo);
