/*
 * Checks two interface links without a window behind them. A recording picture list is registered
 * with SetPicList, called through PicList() and then asked for its log of names, FIDs and final
 * argument. A small folder tree is called through its base interface to show that overrides are
 * reached.
 */
#include "IFolderList.h"
#include "IPicList.h"

#include <gtest/gtest.h>

TEST(PicListLink, RecordsEveryCallInOrder)
{
    RecordingPicList list;
    EXPECT_EQ(PicList(), nullptr);
    SetPicList(&list);
    ASSERT_EQ(PicList(), &list);
    PicList()->YoyakuClear();
    // The count cuts the array: of {4, 7, 9} with count 2, the log holds {4, 7}.
    PicList()->DeleteList({4, 7, 9}, 2, 1);
    PicList()->DeleteList({4, 7}, 5, 0);   // a count past the array names what the array holds
    // A negative count names nothing, so the log holds an empty list.
    PicList()->DeleteList({4, 7}, -1, 0);
    PicList()->Init();
    PicList()->RefreshMarks();
    // The link is a bare pointer to a local, so it is cleared before the list goes.
    SetPicList(nullptr);

    using Call = RecordingPicList::Call;
    EXPECT_EQ(list.Calls(), (std::vector<Call>{{"YoyakuClear", {}, 0},
                                               {"DeleteList", {4, 7}, 1},
                                               {"DeleteList", {4, 7}, 0},
                                               {"DeleteList", {}, 0},
                                               {"Init", {}, 0},
                                               {"RefreshMarks", {}, 0}}));
    EXPECT_EQ(list.Names(),
              (std::vector<std::string>{"YoyakuClear", "DeleteList", "DeleteList", "DeleteList", "Init", "RefreshMarks"}));
}

TEST(PicListLink, FolderTreeRebuildsThroughTheSameInterfaceItHadBefore)
{
    struct Tree : IFolderList {
        std::vector<std::string> calls;
        int32_t DelFolderInfoDID(int32_t DID) override
        {
            calls.push_back("Del " + std::to_string(DID));
            return 0;
        }
        void Init() override { calls.push_back("Init"); }
    } tree;
    IFolderList& t = tree;
    t.DelFolderInfoDID(3);
    t.Init();
    EXPECT_EQ(tree.calls, (std::vector<std::string>{"Del 3", "Init"}));
}
