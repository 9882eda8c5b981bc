/*
 * Checks two plain functions without opening a window: MakePopupMenuModel, which turns facts about
 * a right-click into the contents of the context menus, and SendToArguments, which joins paths
 * into one argument string. Each case pairs a PopupMenuFacts with the whole model expected from
 * it. Table gives the facts of the empty area and File adds those of a clicked file, so the cases
 * differ in just the few values they are about.
 */
#include "PopupMenuModel.h"

#include <gtest/gtest.h>

#include <ostream>

// How a failed comparison of two menus shows each item (GoogleTest finds it beside the type).
static void PrintTo(const PopupMenuItem& i, std::ostream* os)
{
    *os << "{" << i.Caption << "|" << i.Tag << (i.Checked ? "|v" : "") << "}";
}

namespace {

// The program table of every case: the association, the viewer, two programs and a separator.
PopupMenuFacts Table()
{
    PopupMenuFacts f;
    f.Programs = {0, 1, 100, 101, 102};
    f.ProgramTitles = {"（Windows標準）", "Kavrel Viewer", "Retouch", "Painter", "-"};
    return f;
}

// Builds on Table, so the program list is the same in each case. Without verbs or sendTo the
// matching fields keep their defaults, which is how the "no verbs" and "no send-to" cases arise.
PopupMenuFacts File(int32_t stdProg, std::vector<int32_t> noProgs, bool verbs, bool sendTo)
{
    PopupMenuFacts f = Table();
    f.FID = 7;
    f.StdProg = stdProg;
    f.NoProgs = std::move(noProgs);
    // VerbCaptions and Verbs run in parallel: index 1 is "Painter" with "painter.desktop". The
    // default is the second verb, so a model that simply ticked the first one would fail.
    if (verbs) {
        f.VerbCaptions = {"Viewer", "Painter", "編集"};
        f.Verbs = {"viewer.desktop", "painter.desktop", "viewer.desktop:edit"};
        f.DefaultVerb = "painter.desktop";
    }
    if (sendTo) f.SendTo = {"Mail", "Archive"};
    return f;
}

const std::vector<PopupMenuItem> kVerbItems = {
    {"Viewer", "viewer.desktop", false}, {"Painter", "painter.desktop", true}, {"編集", "viewer.desktop:edit", false}};
const std::vector<PopupMenuItem> kSendItems = {{"Mail", "", false}, {"Archive", "", false}};

struct Case {
    const char* what;
    PopupMenuFacts facts;
    PopupMenuModel want;
};

} // namespace

TEST(PopupMenuModel, WhatEachRightClickOffers)
{
    // The tag is the program's number as text, and the Std forms are ticked because their number
    // equals StdProg.
    const PopupMenuItem viewer{"Kavrel Viewer", "1", false}, retouchStd{"Retouch", "100", true},
        retouch{"Retouch", "100", false}, painter{"Painter", "101", false}, painterStd{"Painter", "101", true},
        line{"-", "102", false};
    // In the first case, programs 0, 1, 100, 101, 102 lose 101 to NoProgs and 0 to the submenu; 1,
    // 100 and 102 remain, with 100 ticked.
    const std::vector<Case> cases = {
        {"a type excluding 101 with standard program 100",
         File(100, {101}, true, true),
         {true, true, kSendItems, true, "（Windows標準）", "0", kVerbItems, {viewer, retouchStd, line}, {}}},
        {"a type excluding the association: no shell submenu",
         File(101, {0}, true, true),
         {true, true, kSendItems, false, "", "", {}, {viewer, retouch, painterStd, line}, {}}},
        {"no verbs: the chooser item alone, ticked, with an empty tag",
         File(100, {}, false, true),
         {true, true, kSendItems, true, "（Windows標準）", "0", {{kOpenWithCaption, "", true}}, {viewer, retouchStd, painter, line}, {}}},
        {"no send-to entries: the send-to item disabled, programs still filtered and ticked",
         File(100, {1, 102}, true, false),
         {true, false, {}, true, "（Windows標準）", "0", kVerbItems, {retouchStd, painter}, {}}},
        {"a file of no type: every program but the association, none ticked",
         File(0, {}, true, true),
         {true, true, kSendItems, true, "（Windows標準）", "0", kVerbItems, {viewer, retouch, painter, line}, {}}},
        {"the empty area: the programs other than 0 and 1, a \"-\" title as a line",
         Table(),
         {false, false, {}, false, "", "", {}, {}, {retouch, painter, line}}},
    };
    // Comparing field by field lets a failure name both the field and the case.
    for (const Case& c : cases) {
        const PopupMenuModel got = MakePopupMenuModel(c.facts);
        EXPECT_EQ(got.FileMenu, c.want.FileMenu) << c.what;
        EXPECT_EQ(got.SendtoEnabled, c.want.SendtoEnabled) << c.what;
        EXPECT_EQ(got.Sendto, c.want.Sendto) << c.what;
        EXPECT_EQ(got.Prog0Visible, c.want.Prog0Visible) << c.what;
        EXPECT_EQ(got.Prog0Caption, c.want.Prog0Caption) << c.what;
        EXPECT_EQ(got.Prog0Tag, c.want.Prog0Tag) << c.what;
        EXPECT_EQ(got.WinProg, c.want.WinProg) << c.what;
        EXPECT_EQ(got.Prog, c.want.Prog) << c.what;
        EXPECT_EQ(got.Popup2Prog, c.want.Popup2Prog) << c.what;
    }
}

TEST(PopupMenuModel, SendToArgumentsQuoteEachPathInOrder)
{
    // The path without a space is quoted too; one space separates the paths and none follows the
    // last.
    EXPECT_EQ(SendToArguments({"C:\\a b.jpg", "C:\\c.jpg", "C:\\d.jpg"}), "\"C:\\a b.jpg\" \"C:\\c.jpg\" \"C:\\d.jpg\"");
    EXPECT_EQ(SendToArguments({"X:\\写真.png"}), "\"X:\\写真.png\"");
    EXPECT_EQ(SendToArguments({}), "");
}
