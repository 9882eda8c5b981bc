// What the folder tree asks of the main window's picture list: a new document made in an open
// folder becomes the list's current item and is renamed there, and a whole folder tree is
// registered and examined. The list is built after the tree, so the calls are declared here and
// the list control implements them; the main window hands the list to the tree with SetPicList.
#pragma once

#include <cstdint>

class ITreePicList {
public:
    virtual ~ITreePicList() = default;
    // Makes the file the current and only selected item; -1 when it is not listed.
    virtual int32_t CrntSelFID(int32_t FID) = 0;
    // Starts renaming the current item in place.
    virtual void FileNameChange() = 0;
    // Registers every file below the folder and queues the changed ones for examination.
    virtual void FolderTreeAnalysis(int32_t DID) = 0;
    // Gives the list the keyboard focus.
    virtual void TakeFocus() = 0;
};
