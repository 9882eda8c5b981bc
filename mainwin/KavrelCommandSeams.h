// The main window's pane events and its menu commands call on each other: a right click on the
// list prepares the context menus, a double click on a mark opens an editor, a batch tool that
// ran rebuilds the list, the properties command opens a properties window. The main window
// implements both sides; tests put recording stand-ins in the place of either.
#pragma once

#include <cstdint>

class IKavrelCommands {
public:
    virtual ~IKavrelCommands() = default;
    // Prepares the context menus for a right click on the list: FID under the pointer, or -1.
    virtual void PopupMenuMake(int32_t FID) = 0;
    // The three editors behind a file's marks (keywords of the selection; memo and title of the
    // current file).
    virtual void EditKeyWords() = 0;
    virtual void EditMemo() = 0;
    virtual void EditTitle() = 0;
};

class IKavrelPanes {
public:
    virtual ~IKavrelPanes() = default;
    // Empties the list and opens in it again every folder, album and search result open in the tree.
    virtual void ReloadPicList() = 0;
    // A new modeless properties window over the file FID.
    virtual void OpenPropaty(int32_t FID) = 0;
};
