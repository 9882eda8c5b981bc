// What the list's two context menus hold for one right click, worked out apart from the menus
// themselves: the file menu (a click on a file) offers the shell's verbs of the file's type,
// the programs of the program table that the type does not exclude, the type's standard
// program ticked, and the send-to entries; the empty-area menu offers the external programs.
// The window then writes the model into its menu items (loading items when it needs more,
// hiding those it does not use).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PopupMenuItem {
    std::string Caption;
    std::string Tag;
    bool Checked = false;
    bool operator==(const PopupMenuItem&) const = default;
};

// What a right click finds out about the program table, the file and the desktop.
struct PopupMenuFacts {
    int32_t FID = -1;
    // The program table in table order, each ID with its title.
    std::vector<int32_t> Programs;
    std::vector<std::string> ProgramTitles;
    // The file's type: its standard program and the programs it does not offer (a file of no
    // type: program 0, nothing excluded).
    int32_t StdProg = 0;
    std::vector<int32_t> NoProgs;
    // The shell verbs of the file's type, its default verb among them or "".
    std::vector<std::string> VerbCaptions;
    std::vector<std::string> Verbs;
    std::string DefaultVerb;
    // The send-to entries' names.
    std::vector<std::string> SendTo;
};

struct PopupMenuModel {
    // True: the file menu mnuPopup; false: the empty-area menu mnuPopup2, and nothing of the
    // file menu but its send-to item changes.
    bool FileMenu = false;
    bool SendtoEnabled = false;
    std::vector<PopupMenuItem> Sendto;
    // The shell submenu mnuProg0 and its items mnuWinProg.
    bool Prog0Visible = false;
    std::string Prog0Caption;
    std::string Prog0Tag;
    std::vector<PopupMenuItem> WinProg;
    // The program items mnuProg of the file menu, mnuPopup2Prog of the empty-area menu.
    std::vector<PopupMenuItem> Prog;
    std::vector<PopupMenuItem> Popup2Prog;
    bool operator==(const PopupMenuModel&) const = default;
};

// The caption of the verbs submenu's only item when the type has no verbs: it opens the
// desktop's chooser of a program.
inline constexpr const char* kOpenWithCaption = "アプリケーションから開く(&E)...";

// The menus for the facts; pure.
PopupMenuModel MakePopupMenuModel(const PopupMenuFacts& facts);

// The facts for a right click on the file FID (-1: the empty area): the program table, the
// file's type from its name, the verbs of that type (asked only when the type offers program 0)
// and the send-to entries (asked only for a file).
PopupMenuFacts GatherPopupMenuFacts(int32_t FID);

// The argument text of a send-to item: each full path in double quotes, in the given order,
// separated by one blank.
std::string SendToArguments(const std::vector<std::string>& paths);
