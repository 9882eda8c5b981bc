/*
 * Works out the list's context menus in two steps: GatherPopupMenuFacts queries the program table,
 * the send-to entries, the file's type and its verbs, and MakePopupMenuModel turns those facts
 * into menu items without further queries. A negative FID takes a short path through both, leaving
 * just the external programs. SendToArguments stands apart and builds an argument text from paths.
 */
#include "PopupMenuModel.h"

#include "modFileListCtrl.h"
#include "modPicTypeCtrl.h"
#include "modProgramCtrl.h"
#include "modSendToCtrl.h"
#include "modShellEx.h"

#include <algorithm>

namespace {

bool Excluded(const PopupMenuFacts& f, int32_t id)
{
    return std::find(f.NoProgs.begin(), f.NoProgs.end(), id) != f.NoProgs.end();
}

std::string TitleAt(const PopupMenuFacts& f, size_t i) { return i < f.ProgramTitles.size() ? f.ProgramTitles[i] : std::string(); }

} // namespace

PopupMenuModel MakePopupMenuModel(const PopupMenuFacts& f)
{
    PopupMenuModel m;
    if (f.FID < 0) {
        // The empty area: the external programs, started without files.
        m.FileMenu = false;
        m.SendtoEnabled = false;
        for (size_t i = 0; i < f.Programs.size(); ++i) {
            const int32_t id = f.Programs[i];
            // Drops IDs 0 and 1 whatever the type excludes: Programs {0, 1, 5} leaves one item,
            // tagged "5".
            if (id == 0 || id == 1) continue;
            m.Popup2Prog.push_back({TitleAt(f, i), std::to_string(id), false});
        }
        return m;
    }

    m.FileMenu = true;
    m.SendtoEnabled = !f.SendTo.empty();
    for (const std::string& name : f.SendTo) m.Sendto.push_back({name, "", false});

    if (!Excluded(f, 0)) {
        m.Prog0Visible = true;
        const auto it = std::find(f.Programs.begin(), f.Programs.end(), 0);
        m.Prog0Caption = it == f.Programs.end() ? std::string() : TitleAt(f, static_cast<size_t>(it - f.Programs.begin()));
        m.Prog0Tag = "0";
        // Captions and verbs pair up by index, so the shorter list sets the count.
        const size_t n = std::min(f.Verbs.size(), f.VerbCaptions.size());
        for (size_t i = 0; i < n; ++i)
            m.WinProg.push_back({f.VerbCaptions[i], f.Verbs[i], !f.DefaultVerb.empty() && f.Verbs[i] == f.DefaultVerb});
        if (m.WinProg.empty()) m.WinProg.push_back({kOpenWithCaption, "", true});
    }

    for (size_t i = 0; i < f.Programs.size(); ++i) {
        const int32_t id = f.Programs[i];
        // Program 0 is skipped because the submenu above already stands for it.
        if (id == 0 || Excluded(f, id)) continue;
        m.Prog.push_back({TitleAt(f, i), std::to_string(id), id == f.StdProg});
    }
    return m;
}

PopupMenuFacts GatherPopupMenuFacts(int32_t FID)
{
    PopupMenuFacts f;
    f.FID = FID;
    std::vector<int32_t> ids;
    const int32_t n = ListProgram(ids);
    // Bounded by both the reported count and the vector's size; titles are pushed along with IDs
    // so that their indexes match.
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(ids.size()); ++i) {
        f.Programs.push_back(ids[static_cast<size_t>(i)]);
        f.ProgramTitles.push_back(GetProgramTitle(ids[static_cast<size_t>(i)]));
    }
    if (FID < 0) return f;

    std::vector<std::string> names;
    const int32_t nSend = ListSendTo(names);
    for (int32_t i = 0; i < nSend && i < static_cast<int32_t>(names.size()); ++i) f.SendTo.push_back(names[static_cast<size_t>(i)]);

    const std::string path = FL_GetPath(FID);
    const int32_t type = FindPicTypeOfFile(path);
    PicTypeRec rec;
    if (type >= 0 && GetPicType(rec, type) == 0) {
        f.StdProg = rec.StdProg;
        // Clamps the stored count to the array: -1 gives 0, and 5 with a size of 3 gives 3.
        const size_t nNo = std::min(static_cast<size_t>(std::max(rec.nNoProg, 0)), rec.NoProgs.Size());
        for (size_t i = 0; i < nNo; ++i) f.NoProgs.push_back(rec.NoProgs[i]);
    }
    // Relies on NoProgs being filled above.
    if (!Excluded(f, 0)) {
        const int32_t nVerbs = GetFileVerbs(path, f.VerbCaptions, f.Verbs, f.DefaultVerb);
        // A negative count empties both lists, and the model then shows the kOpenWithCaption item
        // alone.
        f.VerbCaptions.resize(static_cast<size_t>(std::max(nVerbs, 0)));
        f.Verbs.resize(static_cast<size_t>(std::max(nVerbs, 0)));
    }
    return f;
}

std::string SendToArguments(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& p : paths) {
        if (!text.empty()) text += ' ';
        text += '"' + p + '"';
    }
    return text;
}
