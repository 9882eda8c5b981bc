// The main window's file and edit commands and the list's two context menus, triggered as a
// user does (menu items, their keys), over real files with a desktop of the test's own: a
// default application and two more verbs for PNG files, a send-to entry and programs that
// write down what they were started with.
#include "MainWinTestSupport.h"

#include "DialogEntries.h"
#include "Clipboard.h"
#include "FilePropsDialog.h"
#include "HostServices.h"
#include "KavrelCommandSeams.h"
#include "OpenWithDialog.h"
#include "PopupMenuModel.h"
#include "XdgFixture.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modMoveDelSub.h"
#include "modPicTypeCtrl.h"
#include "modProgramCtrl.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <fstream>
#include <functional>

using namespace mainwin_test;

namespace {

// What the window asks of the pane-event side.
struct PanesSpy : IKavrelPanes {
    // Calls are written down and not carried out, so no properties window opens; a call for file 7
    // reads "OpenPropaty(7)".
    std::vector<std::string> calls;
    void ReloadPicList() override { calls.push_back("ReloadPicList"); }
    void OpenPropaty(int32_t FID) override { calls.push_back("OpenPropaty(" + std::to_string(FID) + ")"); }
};

// Writes an item as "text|data", with "|v" added when ticked. Hidden items are left out by
// default, because the window keeps surplus items of earlier menus and hides them; separators
// still count as visible.
std::vector<std::string> Texts(const std::vector<QAction*>& items, bool visibleOnly = true)
{
    std::vector<std::string> out;
    for (QAction* a : items)
        if (!visibleOnly || a->isVisible())
            out.push_back(a->text().toStdString() + "|" + a->data().toString().toStdString() + (a->isChecked() ? "|v" : ""));
    return out;
}

} // namespace

// The fixture swaps the outside world for recorders before a test runs: programs, desktop entries,
// the delete question, the keyboard and the pane events. Tests then trigger menu items and read
// what was recorded. The window holds pointers to members of this class, which is sound because
// TearDown destroys the window before the members go.
class Commands : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        if (HasFatalFailure()) return;
        // The table must be filled first: programs 100 and 101 are read from it and only their
        // paths and flag are changed, so their titles stay those of the default table.
        InitProgramTable(DataBase);
        ProgramRec r;
        ASSERT_EQ(GetProgram(r, 100), 0);
        r.ProgPath = xdg_.Recorder("retouch");
        r.LongFlg = 1;
        SetProgram(r);
        ASSERT_EQ(GetProgram(r, 101), 0);
        // A path with no program behind it, so that starting 101 fails and the error box can be
        // tested.
        r.ProgPath = "/nonexistent/kolourpaint";
        SetProgram(r);

        // This entry yields two verbs, tagged "viewer.desktop" and "viewer.desktop:edit". The
        // first starts a recorder; the second names a missing program, so it fails on purpose.
        xdg_.Put("data/applications/viewer.desktop",
                 "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + xdg_.Recorder("viewer") + " %f\n"
                 "MimeType=image/png;\nActions=edit;\n\n"
                 "[Desktop Action edit]\nName=Edit\nExec=/nonexistent/viewer --edit %f\n");
        xdg_.Put("data/applications/painter.desktop",
                 "[Desktop Entry]\nType=Application\nName=Painter\nExec=" + xdg_.Recorder("painter") + " --open %F\n"
                 "MimeType=image/png;\n");
        // Makes Painter the default for PNG files. The menu then lists it first and ticks it,
        // although it was written after Viewer.
        xdg_.Put("config/mimeapps.list", "[Default Applications]\nimage/png=painter.desktop;\n");
        sendTo_ = platform::DataHome() + "/SendTo";
        fs::create_directories(sendTo_);
        std::ofstream(sendTo_ + "/Record.desktop")
            << "[Desktop Entry]\nType=Application\nName=Record\nExec=" << xdg_.Recorder("sendto") << " %F\n";

        // Records the question as "title: question" and declines it, so the delete tests can check
        // the wording while the files stay on the disk.
        oldQuestion_ = SetDeleteQuestion([this](int32_t, const std::string& title, const std::string& question) {
            asked_.push_back(title + ": " + question);
            return 0; // declined
        });
        // Shift is read from keys_ from here on, so a key held on the real keyboard cannot change
        // a result.
        oldKeyboard_ = platform::SetKeyboard(&keys_);
        W().SetPanes(&panes_);
    }

    void TearDown() override
    {
        // This fixture's own fake is never put back as the previous keyboard, since it dies with
        // the fixture; nullptr is set in that case. The same call also covers a SetUp that stopped
        // early, when oldKeyboard_ is still null.
        platform::SetKeyboard(oldKeyboard_ == &keys_ ? nullptr : oldKeyboard_);
        SetDeleteQuestion(std::move(oldQuestion_));
        DialogEntries() = DialogEntryPoints{};
        // The base destroys the window here. The program table is emptied after that, so the
        // window never runs on a cleared table.
        MainWinTest::TearDown();
        DataBase.Programs.Clear();
    }

    // Three pictures in a folder shown in the list; their FIDs in list order.
    std::vector<int32_t> ShowThree()
    {
        // The space in "a b.png" shows whether a path is split on its way to a program. The tests
        // rely on the list order a b, c, d for fids[0] to fids[2]; a picture put into "cmd"
        // beforehand is listed as well.
        const int32_t did = Folder("cmd");
        Picture("cmd\\a b.png", 8, 6, qRgb(200, 0, 0), qRgb(0, 0, 200));
        Picture("cmd\\c.png", 8, 6, qRgb(0, 200, 0), qRgb(0, 0, 200));
        Picture("cmd\\d.png", 8, 6, qRgb(0, 0, 200), qRgb(200, 200, 0));
        W().MenuInit();
        W().ctlPicList->AddDir(did);
        std::vector<int32_t> fids;
        W().ctlPicList->ViewList(fids);
        return fids;
    }
    // Clears first, so that exactly the given files end up selected; an empty list leaves nothing
    // selected.
    void Select(const std::vector<int32_t>& fids)
    {
        W().ctlPicList->AllSelect(false);
        for (int32_t f : fids) W().ctlPicList->SetSel(f, true);
    }

    XdgFixture xdg_;
    std::string sendTo_;
    PanesSpy panes_;
    platform::FakeKeyboard keys_;
    std::vector<std::string> asked_;

private:
    // What stood in these places before SetUp, kept for TearDown to put back.
    DeleteQuestionFn oldQuestion_;
    platform::KeyboardState* oldKeyboard_ = nullptr;
};

// ====================================================================== context menus

TEST_F(Commands, ContextMenusOverARealFileAndTheEmptyArea)
{
    const auto fids = ShowThree();
    ASSERT_EQ(fids.size(), 3u);
    ASSERT_EQ(W().Commands(), static_cast<IKavrelCommands*>(&W()));
    // PNG files open with program 100 and never offer 101.
    PicTypeRec png;
    ASSERT_EQ(GetPicType(png, 6), 0);
    png.StdProg = 100;
    // nNoProg tells how many entries of NoProgs count. Setting it to 0 further down lifts the
    // exclusion without touching the array.
    png.nNoProg = 1;
    png.NoProgs.ReDim(2);
    png.NoProgs[0] = 101;
    UpdatePicType(png);

    W().Commands()->PopupMenuMake(fids[0]);
    EXPECT_TRUE(W().mnuProg0->menuAction()->isVisible());
    EXPECT_EQ(W().mnuProg0->title().toStdString(), "（Windows標準）");
    EXPECT_EQ(W().mnuProg0->menuAction()->data().toString(), "0");
    EXPECT_EQ(Texts(W().mnuWinProg),
              (std::vector<std::string>{"Painter|painter.desktop|v", "Viewer|viewer.desktop", "Edit|viewer.desktop:edit"}));
    // Program 0 is missing here because it has become the submenu, and 101 because the type
    // excludes it; 100 is ticked as the type's standard program.
    EXPECT_EQ(Texts(W().mnuProg), (std::vector<std::string>{"（ビュアー）|1", "Kavrel レタッチ|100|v"}));
    EXPECT_TRUE(W().mnuPopupSendto->menuAction()->isEnabled());
    EXPECT_EQ(Texts(W().mnuSendto), (std::vector<std::string>{"Record|"}));
    W().mnuPopup->popup(W().mapToGlobal(QPoint(300, 200)));
    QApplication::processEvents();
    ASSERT_TRUE(W().mnuPopup->grab().save(ShotPath("mainwin-popup-file")));
    W().mnuProg0->popup(W().mapToGlobal(QPoint(300, 200)));
    QApplication::processEvents();
    ASSERT_TRUE(W().mnuProg0->grab().save(ShotPath("mainwin-popup-verbs")));
    W().mnuProg0->hide();
    W().mnuPopup->hide();

    // The empty area: the programs from 100 on, started without files; no send-to.
    W().Commands()->PopupMenuMake(-1);
    EXPECT_FALSE(W().mnuPopupSendto->menuAction()->isEnabled());
    // 101 is offered here although PNG files exclude it: exclusions and the tick belong to a
    // file's type, and the empty area has none.
    EXPECT_EQ(Texts(W().mnuPopup2Prog), (std::vector<std::string>{"Kavrel レタッチ|100", "ペイント|101"}));
    W().mnuPopup2->popup(W().mapToGlobal(QPoint(300, 200)));
    QApplication::processEvents();
    ASSERT_TRUE(W().mnuPopup2->grab().save(ShotPath("mainwin-popup-empty")));
    W().mnuPopup2->hide();

    // After the program table shrank, the surplus items of the last menus are hidden.
    DeleteProgram(101);
    W().Commands()->PopupMenuMake(-1);
    EXPECT_EQ(Texts(W().mnuPopup2Prog), (std::vector<std::string>{"Kavrel レタッチ|100"}));
    // The item of the deleted program is still in the vector. Code that walks these items must
    // therefore look at their visibility and not at the size.
    EXPECT_EQ(W().mnuPopup2Prog.size(), 2u) << "hidden, not unloaded";
    DeleteProgram(100);
    png.nNoProg = 0;
    UpdatePicType(png);
    W().Commands()->PopupMenuMake(fids[0]);
    // The type still names 100 as its standard program, but 100 is gone from the table, so the
    // viewer is left alone and unticked.
    EXPECT_EQ(Texts(W().mnuProg), (std::vector<std::string>{"（ビュアー）|1"}));
    // No send-to entries: the item is disabled.
    fs::remove(sendTo_ + "/Record.desktop");
    // The send-to folder is read again each time the menu is made, so removing the entry shows at
    // the next call.
    W().Commands()->PopupMenuMake(fids[0]);
    EXPECT_FALSE(W().mnuPopupSendto->menuAction()->isEnabled());
}

TEST_F(Commands, AProgramTitledDashIsALine)
{
    ProgramRec line;
    InitProgramRec(line);
    line.ProgTitle = "-";
    AddProgram(line);
    W().Commands()->PopupMenuMake(-1);
    // The new program follows 100 and 101, so it is the third item, index 2; the item before it
    // must stay an ordinary one.
    ASSERT_EQ(Texts(W().mnuPopup2Prog).size(), 3u);
    EXPECT_TRUE(W().mnuPopup2Prog[2]->isSeparator());
    EXPECT_FALSE(W().mnuPopup2Prog[1]->isSeparator());
}

// ====================================================================== send to, programs, verbs

TEST_F(Commands, SendToGivesTheEntryEachFileAsOneArgument)
{
    // A name a shell would read as code reaches the program as it is.
    Picture("cmd\\it's $HOME;(id)`x`.png", 4, 4, qRgb(1, 2, 3), qRgb(4, 5, 6));
    // Four files and not three, because the oddly named picture was already in the folder; it
    // sorts after "d.png".
    const auto fids = ShowThree();
    ASSERT_EQ(fids.size(), 4u);
    Select(fids);
    W().PopupMenuMake(fids[0]);
    W().mnuSendto[0]->trigger();
    const auto rec = xdg_.Recorded("sendto");
    ASSERT_TRUE(rec);
    // The first recorded element is not one of the files, so it is compared with itself. The four
    // paths after it must each arrive whole, spaces, quotes and dollar signs included.
    EXPECT_EQ(*rec, (std::vector<std::string>{rec->front(), x_.Host("cmd/a b.png"), x_.Host("cmd/c.png"), x_.Host("cmd/d.png"),
                                              x_.Host("cmd/it's $HOME;(id)`x`.png")}));
    EXPECT_TRUE(box_.Calls().empty());

    // The entry went away meanwhile.
    fs::remove(sendTo_ + "/Record.desktop");
    // The menu is not made again, so its item still stands for the removed entry, and triggering
    // it has to report the failure.
    W().mnuSendto[0]->trigger();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "実行に失敗しました。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbExclamation);
    // Nothing selected: nothing happens.
    Select({});
    W().mnuSendto[0]->trigger();
    // The entry is still gone, so an attempt to start it would have added a second box. The count
    // staying at 1 shows that an empty selection ends the command before that.
    EXPECT_EQ(box_.Calls().size(), 1u);
}

TEST_F(Commands, ProgramsAndVerbsStartOrSayWhy)
{
    const auto fids = ShowThree();
    // Leaving out the middle file shows that the selection is passed on and not the whole list.
    Select({fids[0], fids[2]});
    W().PopupMenuMake(fids[0]);
    // Finds an item by its tag among the visible ones, since a hidden item may still carry the tag
    // of an earlier menu.
    auto item = [](const std::vector<QAction*>& items, const char* tag) -> QAction* {
        for (QAction* a : items)
            if (a->isVisible() && a->data().toString() == QLatin1String(tag)) return a;
        return nullptr;
    };

    // Program 100 once with both files; 101 does not start.
    ASSERT_NE(item(W().mnuProg, "100"), nullptr);
    item(W().mnuProg, "100")->trigger();
    auto rec = xdg_.Recorded("retouch");
    ASSERT_TRUE(rec);
    // Skips the first recorded element, which is not a file. Both files in one recording mean a
    // single start with two arguments.
    EXPECT_EQ(std::vector<std::string>(rec->begin() + 1, rec->end()),
              (std::vector<std::string>{x_.Host("cmd/a b.png"), x_.Host("cmd/d.png")}));
    item(W().mnuProg, "101")->trigger();
    // The same program from the empty-area menu.
    W().PopupMenuMake(-1);
    item(W().mnuPopup2Prog, "101")->trigger();
    // Back to the file's menu, whose verbs are triggered next.
    W().PopupMenuMake(fids[0]);

    // A verb: the file through that application; a verb whose program is missing.
    Select({fids[2]});
    item(W().mnuWinProg, "viewer.desktop")->trigger();
    rec = xdg_.Recorded("viewer");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->back(), x_.Host("cmd/d.png"));
    item(W().mnuWinProg, "viewer.desktop:edit")->trigger();

    const auto& shown = box_.Calls();
    ASSERT_EQ(shown.size(), 3u);
    // The first two boxes come from program 101, once from each menu, and name the program's
    // title. The third comes from the failing verb and names the verb's caption.
    for (size_t i : {0u, 1u}) {
        EXPECT_EQ(shown[i].title, "プログラム起動のエラー");
        EXPECT_EQ(shown[i].text, "ペイント の起動に失敗しました。");
        EXPECT_EQ(shown[i].style, platform::vbCritical);
    }
    EXPECT_EQ(shown[2].title, "プログラム起動のエラー");
    EXPECT_EQ(shown[2].text, "\"Edit\" の処理に失敗しました。");
    EXPECT_EQ(shown[2].style, platform::vbCritical);
}

TEST_F(Commands, WithoutVerbsTheChooserOpensOncePerFile)
{
    // BMP files: no application of this desktop takes them.
    const int32_t did = Folder("bmp");
    Picture("bmp\\a.bmp", 4, 4, qRgb(1, 2, 3), qRgb(4, 5, 6));
    Picture("bmp\\b.bmp", 4, 4, qRgb(1, 2, 3), qRgb(4, 5, 6));
    W().ctlPicList->AddDir(did);
    std::vector<int32_t> fids;
    W().ctlPicList->ViewList(fids);
    ASSERT_EQ(fids.size(), 2u);
    Select(fids);
    W().PopupMenuMake(fids[0]);
    // The single item has an empty tag and a tick, hence the two bars before "v".
    EXPECT_EQ(Texts(W().mnuWinProg), (std::vector<std::string>{std::string(kOpenWithCaption) + "||v"}));

    std::vector<std::string> prompts;
    // Runs inside the open dialog. It must arrange for the next dialog before it cancels this one,
    // because the command opens the chooser for the second file straight afterwards, and an
    // unanswered modal dialog would hang the test. After the second prompt it arranges nothing
    // more.
    std::function<void(QWidget*)> answer = [&](QWidget* w) {
        auto* dlg = qobject_cast<platform::OpenWithDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        prompts.push_back(dlg->lblPrompt->text().toStdString());
        if (prompts.size() < 2) OnModal(answer);
        dlg->cmdCancel->click();
    };
    OnModal(answer);
    // Returns only after both choosers are closed, so the prompts can be compared at once.
    W().mnuWinProg[0]->trigger();
    EXPECT_EQ(prompts, (std::vector<std::string>{"「a.bmp」を開くプログラムが見つかりません。", "「b.bmp」を開くプログラムが見つかりません。"}));
    // Cancelling the chooser is not reported as a failure.
    EXPECT_TRUE(box_.Calls().empty());
}

// ====================================================================== the focused pane

TEST_F(Commands, DeleteRenameAndPropertiesActOnTheFocusedPaneTheTreeFirst)
{
    const auto fids = ShowThree();
    W().ctlFolderList->Init();
    WindowFor(800, 600);
    // The tree's current row: the test drive, reached with the keys.
    auto& tree = *W().ctlFolderList;
    int32_t drive = -1;
    // A prefix test: rfind from position 0 gives 0 only when the caption begins with the drive's
    // name.
    for (int32_t i = 0; i < tree.RowCount(); ++i)
        if (tree.RowTable()[static_cast<size_t>(i)].Caption.rfind(platform::DriveForPeople(x_.Win()), 0) == 0) drive = i;
    ASSERT_GE(drive, 0);
    tree.setFocus();
    while (tree.CurrentIndex() < drive) QTest::keyClick(tree.DrawingSurface(), Qt::Key_Down);
    ASSERT_EQ(tree.CurrentIndex(), drive);
    // A disabled QAction ignores trigger(), which would let the checks for "nothing happened" pass
    // for the wrong reason.
    for (QAction* a : {W().mnuFileDelete, W().mnuFileRename, W().mnuFilePropaty}) a->setEnabled(true);

    // The tree: a drive is never deleted and never renamed (it says so).
    W().mnuFileRename->trigger();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_NE(box_.Calls()[0].text.find("の名前を変更できません。"), std::string::npos);
    W().mnuFileDelete->trigger();
    EXPECT_TRUE(asked_.empty());
    // Its properties: the drive's folder in the properties window (no file manager here).
    W().mnuFilePropaty->trigger();
    // The tree's properties open a window of their own and do not go through the panes, so the
    // window is looked up among the top-level widgets. The test deletes it, since it would
    // otherwise stay open.
    std::vector<platform::FilePropsDialog*> props;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<platform::FilePropsDialog*>(w)) props.push_back(d);
    ASSERT_EQ(props.size(), 1u);
    delete props[0];
    EXPECT_TRUE(panes_.calls.empty());

    // The list: the selected files, the current file.
    Select({fids[1]});
    // Selection and current file are separate states: deletion takes the selected files,
    // properties and renaming take the current one.
    W().ctlPicList->SetCrntFID(fids[1]);
    W().ctlPicList->picPicList->setFocus();
    ASSERT_TRUE(W().ctlPicList->IsForcus());
    W().mnuFileDelete->trigger();
    EXPECT_EQ(asked_, (std::vector<std::string>{"ファイル削除の確認: \"c.png\" をごみ箱に移動してもよろしいですか？"}));
    W().mnuFilePropaty->trigger();
    EXPECT_EQ(panes_.calls, (std::vector<std::string>{"OpenPropaty(" + std::to_string(fids[1]) + ")"}));
    // Sent to the window and not to the list, so it also checks that the menu's shortcut reaches
    // the focused pane.
    QTest::keyClick(&W(), Qt::Key_F2);
    EXPECT_TRUE(W().ctlPicList->NameEditBox()->isVisible());
    EXPECT_EQ(W().ctlPicList->NameEditBox()->toPlainText().toStdString(), "c.png");
    QTest::keyClick(W().ctlPicList->NameEditBox(), Qt::Key_Escape);

    // No current file: no properties window.
    W().ctlPicList->DelAll();
    W().mnuPopupPropaty->trigger();
    EXPECT_EQ(panes_.calls.size(), 1u);
    // DelAll emptied the list but not the catalogue, so the folder can still be found through the
    // file.
    W().ctlPicList->AddDir(FL_GetDID(fids[0]));

    // Neither pane: nothing.
    W().lblDirName->setFocusPolicy(Qt::StrongFocus);
    // CommandPane answers 0 when neither the tree nor the list has the focus. A label has no focus
    // policy by default, so it is given one to serve as the third place.
    W().lblDirName->setFocus();
    ASSERT_EQ(W().CommandPane(), 0);
    asked_.clear();
    panes_.calls.clear();
    // Earlier steps have already shown boxes, so the count is compared with this one and not with
    // zero.
    const size_t boxes = box_.Calls().size();
    for (QAction* a : {W().mnuFileDelete, W().mnuFileRename, W().mnuFilePropaty}) a->trigger();
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(panes_.calls.empty());
    EXPECT_EQ(box_.Calls().size(), boxes);
    EXPECT_FALSE(W().ctlPicList->NameEditBox()->isVisible());
    EXPECT_FALSE(tree.NameEditBox()->isVisible());

    // A disabled list counts as not focused.
    W().ctlPicList->picPicList->setFocus();
    // The list is disabled after it got the focus, so the command has to check the enabled state
    // as well.
    W().ctlPicList->SetEnabled(false);
    W().mnuPopupDelete->trigger();
    EXPECT_TRUE(asked_.empty());
    W().ctlPicList->SetEnabled(true);
}

TEST_F(Commands, ShiftDeleteIsTheOtherKindOfDeletion)
{
    const auto fids = ShowThree();
    Select({fids[0], fids[2]});
    W().ctlPicList->picPicList->setFocus();
    const std::string trash = "ファイル削除の確認: これら 2 個のファイルをごみ箱に移動してもよろしいですか？";
    const std::string forGood = "ファイル削除の確認: これら 2 個のファイルを削除してもよろしいですか？";
    // Shift reverses what DelMode says. With mode 0 the plain command asks about the trash and
    // Shift about deleting for good; with mode 1 the two change places.
    for (int16_t mode : {0, 1}) {
        Settings.DelMode = mode;
        asked_.clear();
        keys_.Hold(0);
        W().mnuPopupDelete->trigger();
        keys_.Hold(platform::vbShiftMask);
        W().mnuPopupDelete->trigger();
        EXPECT_EQ(asked_, mode == 0 ? (std::vector<std::string>{trash, forGood}) : (std::vector<std::string>{forGood, trash}));
    }
    keys_.Hold(0);
    Settings.DelMode = 0;
    // All four questions were declined, so the file must still be there.
    EXPECT_TRUE(fs::exists(x_.Host("cmd/a b.png")));
}

TEST_F(Commands, SelectAllAndInvertWhileTheListIsEnabledFocusToTheList)
{
    const auto fids = ShowThree();
    // The focus starts in the tree, so that its move to the list can be seen.
    W().ctlFolderList->setFocus();
    Select({fids[1]});
    QTest::keyClick(&W(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(W().ctlPicList->SelCount, 3);
    EXPECT_TRUE(W().ctlPicList->IsForcus());
    Select({fids[1]});
    W().mnuEditSelRev->trigger();
    std::vector<int32_t> sel;
    W().ctlPicList->SelList(sel);
    // Inverting a selection of the middle file alone gives the first and the third.
    EXPECT_EQ(sel, (std::vector<int32_t>{fids[0], fids[2]}));

    W().ctlFolderList->setFocus();
    W().ctlPicList->SetEnabled(false);
    W().mnuEditAllSel->trigger();
    W().mnuEditSelRev->trigger();
    W().ctlPicList->SelList(sel);
    // Had select-all worked on the disabled list, all three would be selected; had only the
    // inversion worked, just fids[1]. The unchanged pair rules out both, and the focus has stayed
    // in the tree.
    EXPECT_EQ(sel, (std::vector<int32_t>{fids[0], fids[2]}));
    EXPECT_TRUE(W().ctlFolderList->IsForcus());
    W().ctlPicList->SetEnabled(true);
    // Cut, copy and paste stay disabled whatever happened.
    for (QAction* a : {W().mnuEditCut, W().mnuEditCopy, W().mnuEditPaste}) EXPECT_FALSE(a->isEnabled());
}

// ====================================================================== clipboard and the rest

TEST_F(Commands, ClipboardCopyOfThePictureAndOfTheStatusText)
{
    // No current file.
    W().mnuPopupClipboardCopy->trigger();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "このファイルはクリップボードにコピーできません。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbExclamation);

    const auto fids = ShowThree();
    for (int32_t f : fids) FL_PicAnalize(f);
    W().ctlPicList->SetCrntFID(fids[1]);
    W().mnuPopupClipboardCopy->trigger();
    // Still the one box from the call without a current file: a successful copy says nothing.
    EXPECT_EQ(box_.Calls().size(), 1u);
    // The picture goes to the clipboard in its own size, 8 x 6, and the pointer is back to normal
    // afterwards.
    EXPECT_EQ(platform::ClipboardImage().size(), QSize(8, 6));
    EXPECT_EQ(W().MousePointer(), vbDefault);

    // The text is set by hand, in a form that shows it is copied exactly as it stands.
    W().CopyText = "X:\\cmd";
    W().mnuPopupCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "X:\\cmd");
}

TEST_F(Commands, ReExaminingTheSelectedFilesQueuesThemAgain)
{
    const auto fids = ShowThree();
    for (int32_t f : fids) FL_PicAnalize(f);
    W().ctlPicList->YoyakuClear();
    Select({fids[0], fids[2]});
    W().mnuPopupSumnailRead->trigger();
    // The examined files stood at 1. The command sets the selected ones back to -1, and the
    // unselected middle file keeps its 1.
    EXPECT_EQ(FL_GetPmd(fids[0]), -1);
    EXPECT_EQ(FL_GetPmd(fids[1]), 1);
    EXPECT_EQ(FL_GetPmd(fids[2]), -1);
}

TEST_F(Commands, NewDocumentFromATemplateInTheTreesFolder)
{
    // Called for the folder and its files; the returned FIDs are not needed.
    ShowThree();
    xdg_.Put("Templates/メモ.txt", "template text");
    // The item's data is the extension that picks the template, so it has to match the file put
    // into Templates above.
    W().mnuFileShellNew[0]->setData(QStringLiteral(".txt"));
    // The tree's current row is the folder "cmd" (an open folder shows in it).
    auto& tree = *W().ctlFolderList;
    tree.Init();
    WindowFor(800, 600);
    tree.setFocus();
    int32_t row = -1;
    // Walks down the tree until a row "cmd" appears, opening the test drive with Right on the way.
    // The rows are searched again after each key, since opening a drive adds rows. The limit of 40
    // keys makes a missing folder fail at the check below and not loop forever.
    for (int guard = 0; guard < 40 && row < 0; ++guard) {
        for (int32_t i = 0; i < tree.RowCount(); ++i)
            if (tree.RowTable()[static_cast<size_t>(i)].Caption == "cmd") row = i;
        if (row >= 0) break;
        if (tree.RowTable()[static_cast<size_t>(tree.CurrentIndex())].Caption.rfind(platform::DriveForPeople(x_.Win()), 0) == 0)
            QTest::keyClick(tree.DrawingSurface(), Qt::Key_Right);
        else
            QTest::keyClick(tree.DrawingSurface(), Qt::Key_Down);
    }
    ASSERT_GE(row, 0);
    while (tree.CurrentIndex() < row) QTest::keyClick(tree.DrawingSurface(), Qt::Key_Down);
    W().mnuFileShell->menuAction()->setEnabled(true);
    W().mnuFileShellNew[0]->trigger();
    // The pictures in the folder are .png files, so any .txt file there was made by the command,
    // whatever its name.
    bool made = false;
    for (const auto& e : fs::directory_iterator(x_.Host("cmd")))
        if (e.path().extension() == ".txt") made = true;
    EXPECT_TRUE(made);

    // A new folder in the tree's current folder, its name open for editing.
    W().ctlPicList->setFocus();
    while (tree.CurrentIndex() > row) QTest::keyClick(tree.DrawingSurface(), Qt::Key_Up);
    // The focus is in the list now, yet the folder is made under the tree's current row, and the
    // tree opens its name box.
    W().mnuFileShellFolder->trigger();
    EXPECT_TRUE(fs::is_directory(x_.Host("cmd/新しいフォルダ")));
    EXPECT_TRUE(tree.NameEditBox()->isVisible());
}

TEST_F(Commands, BackupAndRestoreAreTheDatabaseMenusItems)
{
    // One answer is queued for each question. With No to both, neither the backup nor the restore
    // is carried out, and two boxes in all mean that each item asked once and then stopped.
    box_.Answer(platform::vbNo);
    box_.Answer(platform::vbNo);
    W().mnuDBBackup->trigger();
    W().mnuDBRollback->trigger();
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[0].text, "現在のデータベースをバックアップファイルに書き出します。宜しいですか？");
    EXPECT_EQ(box_.Calls()[1].text, "データベースにバックアップファイルを読み込みます。宜しいですか？");
}
