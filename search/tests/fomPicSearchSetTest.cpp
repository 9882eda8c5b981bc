// The picture search dialog driven as a user does: the kinds of search and their presets, the
// custom channels, the criteria the engine receives and the settings keep, the result folder,
// its title and messages, the panes after a result, and closing during a run.
#include "fomPicSearchSet.h"

#include "PicSearchTestSupport.h"
#include "PictureBox.h"
#include "PictureServices.h"
#include "SearchCommon.h"
#include "SystemServices.h"
#include "modSettings.h"
#include "modVirtualCtrl.h"

#include "../../common/tests/FormTestSupport.h"
#include "../../platform/testsupport/XdgFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace pictest;

namespace {

// Every picture in the catalogue is described as grey except number 13, the only one given kRed.
const Rgb kGrey{128, 128, 128};
const Rgb kRed{255, 0, 0};

std::string S(const QString& q) { return q.toStdString(); }

std::vector<std::string> Texts(const QComboBox* c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(S(c->itemText(i)));
    return out;
}

// A snapshot of the channel controls in plain values. Index 0 is hue, 1 saturation and 2 value, as
// the captions show; the defaulted comparison lets one EXPECT_EQ check the whole state.
struct Channels {
    std::array<bool, 3> on;
    std::array<int, 3> value;
    bool revH, revV;
    bool operator==(const Channels&) const = default;
};

// Copies the widget state out, because the dialog is gone by the time the expectations after Open
// run.
Channels Read(const fomPicSearchSet& f)
{
    Channels c{};
    for (int i = 0; i < 3; ++i) {
        c.on[static_cast<size_t>(i)] = f.chkHSV[i]->isChecked();
        c.value[static_cast<size_t>(i)] = f.hscHSV[i]->value();
    }
    c.revH = f.chkRevH->isChecked();
    c.revV = f.chkRevV->isChecked();
    return c;
}

// Clicks near the left edge instead of the centre: check boxes and radio buttons react only over
// their indicator and text, so the middle of a wide one could miss.
void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }

// Sets a scroll bar with its keys: to the minimum, then one step at a time.
void KeyTo(QScrollBar* bar, int value)
{
    // Home brings the bar to its minimum, so the loop only ever has to step upwards.
    QTest::keyClick(bar, Qt::Key_Home);
    QStyleOptionSlider opt;
    // initFrom fills in only the general widget state. The scroll bar fields are set by hand,
    // since the style needs them to work out where the arrow lies.
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    // Each pass clicks the add arrow once. The guard ends the loop after 100 clicks if the bar
    // stops short of the target, so a failure shows up in the caller's checks and not as a hang.
    for (int guard = 0; bar->value() < value && guard < 100; ++guard) {
        opt.sliderPosition = opt.sliderValue = bar->value();
        const QRect add = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarAddLine, bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, add.center());
    }
}

// Fixture that replaces the message box, the beeper and the panes with recording fakes, and fills
// a catalogue of seven pictures in which it is known which ones look alike.
class PicSearchDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        BindPictureServices();
        InitDataBaseRec(DataBase);
        // The dialog writes its criteria back into these global settings, so they are reset to
        // keep one test's choices out of the next.
        Settings.Search = SearchSettingsRec();
        // With 1, a successful search opens the result folder in the panes; with 0 it only
        // refreshes the search list. ResultFolderOfHitsAndReferences covers both.
        Settings.AutoSearchMode = 1;
        ClearVFolders();
        // The services keep the addresses of fixture members, which is why TearDown has to unset
        // them before the fixture is destroyed.
        platform::SetMessageBoxService(&box);
        platform::SetBeeper(&beeper);
        SetSearchPanes(&panes);
        // References 1 to 3 (a.jpg, b.jpg, c.jpg); 10 to 12 look like a.jpg, 3 like b.jpg, 13
        // like none.
        ThumbSpec halves;
        halves.palette = {kGrey, {40, 90, 200}};
        // Colour 1 fills only the lower right part: (40, 20) gives 1, while (40, 10) and (10, 20)
        // give 0. This sets these thumbnails apart from the plain grey ones.
        halves.pixel = [](int32_t x, int32_t y) { return static_cast<uint8_t>(x < 32 || y < 16 ? 0 : 1); };
        // The same thumbnail is stored under four numbers, so 10, 11 and 12 match a.jpg exactly.
        for (int32_t FID : {1, 10, 11, 12}) store.Put(FID, halves);
        // Builds only the catalogue entry; unlike PlainPicture it is not handed the store, so the
        // loop above must already have put the thumbnail there.
        auto like1 = [](int32_t FID, const char* name) { return CatFile{FID, 1, name, 1, Info(FID, kGrey)}; };
        SetCatalogue({like1(1, "a.jpg"), PlainPicture(store, 2, kGrey, "b.jpg"), PlainPicture(store, 3, kGrey, "c.jpg"),
                      like1(10, "p10.jpg"), like1(11, "p11.jpg"), like1(12, "p12.jpg"), PlainPicture(store, 13, kRed)});
        // The order matters: hits are expected in the order of this list, so a search for a.jpg
        // yields 12, 11, 10.
        panes.Shown = {13, 12, 11, 10, 3, 2, 1};
    }
    void TearDown() override
    {
        platform::SetMessageBoxService(nullptr);
        platform::SetBeeper(nullptr);
        SetSearchPanes(nullptr);
        // Puts back the budget for tests that lowered it to 0.
        SetSearchYieldBudget(10);
        ClearVFolders();
        SetCatalogue({});
    }

    // Opens the dialog over the references, runs the script once it shows.
    int32_t Open(std::vector<int32_t> refs, std::function<void(fomPicSearchSet&)> script)
    {
        fomPicSearchSet f;
        // The script has to be registered first, because Search returns only once the dialog has
        // closed. A script must therefore end the dialog itself, by cancelling or by a search that
        // finds something.
        formtest::WhenShown(&f, [&] { script(f); });
        return f.Search(refs, static_cast<int32_t>(refs.size()));
    }

    // The search folders made: title and files.
    std::vector<std::pair<std::string, std::vector<int32_t>>> Folders()
    {
        std::vector<int32_t> ids;
        std::vector<std::string> names;
        const int32_t n = ListVFolder(ids, names);
        std::vector<std::pair<std::string, std::vector<int32_t>>> out;
        for (int32_t i = 0; i < n; ++i) {
            std::vector<int32_t> fids;
            // The call fills the vector and returns the number of files, and the resize then trims
            // the vector to that number.
            fids.resize(static_cast<size_t>(GetVFolderFIDs(ids[static_cast<size_t>(i)], fids)));
            out.emplace_back(names[static_cast<size_t>(i)], fids);
        }
        return out;
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& c : box.Calls()) out.push_back(c.title + ": " + c.text);
        return out;
    }

    ThumbStore store;
    platform::ScriptedMessageBox box;
    platform::FakeBeeper beeper;
    RecordingSearchPanes panes;
};

TEST_F(PicSearchDialog, KindsSetTheirPresets)
{
    std::vector<std::string> types, locations, labels;
    Channels mono{}, same{}, nearly{}, similar{};
    // The last three start at the opposite of what is expected, so they fail if the script never
    // runs.
    bool customEnabled = true, monoEnabled = true, satLabelShown = true, valueLabelShown = false;
    std::string fileName;
    int iconW = 0, iconH = 0;
    const int32_t r = Open({1}, [&](fomPicSearchSet& f) {
        types = Texts(f.cboPicType);
        locations = Texts(f.cboLocation);
        fileName = S(f.lblFileName->text());
        iconW = f.picIcon->Width();
        iconH = f.picIcon->Height();
        for (QWidget* w : std::initializer_list<QWidget*>{f.Label3, f.Label5, f.lblRev})
            labels.push_back(S(static_cast<QLabel*>(w)->text()));
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
                 f.chkSubDirFlg, f.optType[0], f.optType[1], f.optType[2], f.optType[3], f.optType[4], f.chkHSV[0],
                 f.chkHSV[1], f.chkHSV[2], f.chkRevH, f.chkRevV, f.cmdSearch, f.cmdCancel})
            labels.push_back(S(b->text()));
        SaveShot(&f, "fomPicSearchSet");
        // Custom with saturation alone, then monochrome.
        Click(f.optType[4]);
        customEnabled = f.chkHSV[0]->isEnabled() && f.chkRevH->isEnabled();
        // Switching off hue and value leaves saturation alone, the reverse of the monochrome
        // preset. That kind must then turn value on and saturation off, which shows that it really
        // sets the boxes.
        Click(f.chkHSV[0]);
        Click(f.chkHSV[2]);
        SaveShot(&f, "fomPicSearchSet-custom");
        Click(f.optType[3]);
        mono = Read(f);
        monoEnabled = f.chkHSV[2]->isEnabled() || f.hscHSV[2]->isEnabled() || f.chkRevH->isEnabled();
        // A channel that is off hides its number, while the one in use shows its bar's value.
        satLabelShown = f.lblHSV[1]->isVisible();
        valueLabelShown = f.lblHSV[2]->isVisible() && S(f.lblHSV[2]->text()) == "85";
        Click(f.optType[0]);
        same = Read(f);
        Click(f.optType[1]);
        nearly = Read(f);
        Click(f.optType[2]);
        similar = Read(f);
        Click(f.cmdCancel);
    });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(types.front(), "（全て）");
    EXPECT_GT(types.size(), 1u);
    EXPECT_EQ(locations.front(), "（アルバム全体）");
    EXPECT_EQ(locations[1], "（表示中ファイルから絞込み）");
    EXPECT_EQ(fileName, "a.jpg");
    EXPECT_EQ(iconW, 64);
    EXPECT_EQ(iconH, 48);
    // The ampersands are the shortcut markers, which text() returns as part of the caption.
    EXPECT_EQ(labels, (std::vector<std::string>{"探す場所(&L)：", "ファイルの種類(&T)：", "反転画像も調べる：",
                                                "サブフォルダも探す(&C)", "同じ画像を検索(&1)", "ほぼ同じ画像を検索(&2)",
                                                "似た画像を検索(&3)", "似た画像を検索-白黒検索(&4)", "カスタム検索(&5)",
                                                "色相(&H)", "彩度(&S)", "明度(&V)", "左右(&O)", "上下(&E)", "検索",
                                                "キャンセル"}));
    EXPECT_TRUE(customEnabled);
    // Monochrome compares value alone, at 85, and also looks for left-right mirrored pictures; the
    // bars of the two unused channels rest at 100.
    EXPECT_EQ(mono, (Channels{{false, false, true}, {100, 100, 85}, true, false}));
    EXPECT_FALSE(monoEnabled);
    EXPECT_FALSE(satLabelShown);
    EXPECT_TRUE(valueLabelShown);
    // The three full-colour kinds differ by one common bar value, 100, 90 and 80, and only the
    // loosest of them also ticks the left-right mirror.
    EXPECT_EQ(same, (Channels{{true, true, true}, {100, 100, 100}, false, false}));
    EXPECT_EQ(nearly, (Channels{{true, true, true}, {90, 90, 90}, false, false}));
    EXPECT_EQ(similar, (Channels{{true, true, true}, {80, 80, 80}, true, false}));
    EXPECT_EQ(beeper.Count(), 0);
}

TEST_F(PicSearchDialog, TheLastChannelStaysOnWithABeep)
{
    Channels after{};
    bool valueBarEnabled = false;
    Open({1}, [&](fomPicSearchSet& f) {
        Click(f.optType[4]);
        Click(f.chkHSV[0]);
        Click(f.chkHSV[1]);
        // Hue and saturation are already off, so this click would leave no channel to compare. The
        // box stays ticked and the beeper sounds once.
        Click(f.chkHSV[2]);
        after = Read(f);
        valueBarEnabled = f.hscHSV[2]->isEnabled() && !f.hscHSV[0]->isEnabled();
        Click(f.cmdCancel);
    });
    EXPECT_EQ(after.on, (std::array<bool, 3>{false, false, true}));
    EXPECT_TRUE(valueBarEnabled);
    EXPECT_EQ(beeper.Count(), 1);
}

TEST_F(PicSearchDialog, CustomCriteriaReachTheEngineAndComeBack)
{
    PicSearchCond got;
    std::vector<std::string> messages;
    const int32_t r = Open({1}, [&](fomPicSearchSet& f) {
        f.cboPicType->setFocus();
        QTest::keyClick(f.cboPicType, Qt::Key_Down);
        Click(f.optType[4]);
        Click(f.chkHSV[0]);
        KeyTo(f.hscHSV[1], 70);
        KeyTo(f.hscHSV[2], 95);
        Click(f.chkRevH);
        // Only 13 (red) among the shown files of another type: nothing is found.
        f.cboLocation->setCurrentIndex(1);
        // A search without a hit leaves the dialog open, so the criteria can still be read from it
        // and the script has to cancel afterwards.
        Click(f.cmdSearch);
        got = f.LastCond();
        messages = Messages();
        Click(f.cmdCancel);
    });
    EXPECT_EQ(r, -1);
    // A channel that is off reaches the engine as -1, the others as their bar values.
    EXPECT_EQ(got.HSV, (PicTolerances{-1, 70, 95}));
    EXPECT_EQ(got.RevMode, 1);
    EXPECT_EQ(got.Location, -2);
    EXPECT_EQ(got.ViewFIDs, panes.Shown);
    EXPECT_EQ(got.FIDs, (std::vector<int32_t>{1}));
    EXPECT_EQ(got.PicType, 1); // "Bitmap イメージ", the first type
    EXPECT_EQ(messages, (std::vector<std::string>{"検索結果: 該当するファイルはありませんでした"}));
    // The criteria are kept although the dialog was left by cancelling and reported -1.
    const SearchSettingsRec& s = Settings.Search;
    EXPECT_EQ(s.P_Type, 4);
    EXPECT_EQ((std::array<int32_t, 3>{s.P_HSV0, s.P_HSV1, s.P_HSV2}), (std::array<int32_t, 3>{-1, 70, 95}));
    EXPECT_EQ(s.P_RevMode, 1);
    EXPECT_EQ(s.AID, -2);

    // The next opening: the custom kind as it was left, the type filter on all types.
    Channels back{};
    bool custom = false;
    int type = -1, location = -1;
    Open({1}, [&](fomPicSearchSet& f) {
        back = Read(f);
        custom = f.optType[4]->isChecked() && f.chkHSV[1]->isEnabled();
        type = f.cboPicType->currentIndex();
        location = f.cboLocation->currentIndex();
        Click(f.cmdCancel);
    });
    // Hue was stored as -1, which holds no bar position, so its box comes back unticked with the
    // bar at 100.
    EXPECT_EQ(back, (Channels{{false, true, true}, {100, 70, 95}, true, false}));
    EXPECT_TRUE(custom);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(location, 1);

    // A preset kind comes back as its preset, whatever values were stored with it.
    Settings.Search.P_Type = 2;
    Open({1}, [&](fomPicSearchSet& f) {
        back = Read(f);
        Click(f.cmdCancel);
    });
    EXPECT_EQ(back, (Channels{{true, true, true}, {80, 80, 80}, true, false}));
}

TEST_F(PicSearchDialog, NoReferenceShowsNothing)
{
    bool shown = false;
    // Closes any dialog that does appear, so a failure is reported instead of blocking the test.
    const QPointer<QTimer> watcher = formtest::OnModal([&](QWidget* w) {
        shown = true;
        w->close();
    });
    // The count decides, not the list: two references with a count of 0 are treated as none, and
    // so is a negative count.
    EXPECT_EQ(ShowPicSearchDialog(nullptr, panes, {1, 2}, 0), -1);
    EXPECT_EQ(ShowPicSearchDialog(nullptr, panes, {}, -3), -1);
    // Gives the watcher time to notice a dialog before the check, and it is cancelled while the
    // variable it captured still exists.
    QTest::qWait(30);
    formtest::Cancel(watcher);
    EXPECT_FALSE(shown);
}

TEST_F(PicSearchDialog, ResultFolderOfHitsAndReferences)
{
    struct Case {
        std::vector<int32_t> refs;
        int32_t autoMode;
        std::string title;
        std::vector<int32_t> files;
        std::string label;
        std::vector<RecordingSearchPanes::Call> calls;
    };
    // One reference puts its name in the title, several put their number. The label names the
    // first reference and counts the rest, so three references give b.jpg and 2 more. The files
    // are the hits followed by the references in the order they were given.
    const Case cases[] = {
        {{1}, 1, "近似画像 \"a.jpg\"", {12, 11, 10, 1}, "a.jpg", {}},
        // 3 is like the second reference only.
        {{1, 2}, 1, "近似画像 2個の画像", {12, 11, 10, 3, 1, 2}, "a.jpg ほか 1 枚", {}},
        {{2, 3, 1}, 0, "近似画像 3個の画像", {12, 11, 10, 2, 3, 1}, "b.jpg ほか 2 枚", {{"RefreshSearchList", -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ClearVFolders();
        panes.Clear();
        // Assigning to the member clears the recorded calls and keeps its address, which the
        // message box service still holds.
        box = platform::ScriptedMessageBox();
        Settings.AutoSearchMode = c.autoMode;
        Settings.Search.AID = -2;
        std::string label;
        const int32_t r = Open(c.refs, [&](fomPicSearchSet& f) {
            label = S(f.lblFileName->text());
            Click(f.cmdSearch);
        });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(label, c.label);
        const auto folders = Folders();
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(folders[0].first, c.title);
        EXPECT_EQ(folders[0].second, c.files);
        // References are not counted as hits: for {1, 2} the folder has 6 files and the message
        // says 4. For {2, 3, 1}, picture 3 is itself a reference, so 6 files mean 3 hits.
        const size_t hits = c.files.size() - c.refs.size();
        EXPECT_EQ(Messages(), (std::vector<std::string>{"検索結果: " + std::to_string(hits) + " 件のファイルが見つかりました"}));
        std::vector<RecordingSearchPanes::Call> calls = c.calls;
        if (c.autoMode) {
            std::vector<int32_t> ids;
            std::vector<std::string> names;
            ListVFolder(ids, names);
            // The folder's number is known only after the search, so these calls are built here:
            // close all, open the folder, make the first reference current, then select every
            // reference.
            calls = {{"AllClose", -1}, {"VOpn", ids[0]}, {"CrntSelFID", c.refs[0]}};
            for (int32_t ref : c.refs) calls.push_back({"Sel", ref});
        }
        EXPECT_EQ(panes.Calls(), calls);
    }
}

TEST_F(PicSearchDialog, EmptyListOffersNoShownFiles)
{
    panes.Shown.clear();
    // The stored location stands for the shown files, an entry that is absent while the list is
    // empty, so the dialog must fall back to the whole album.
    Settings.Search.AID = -2;
    std::vector<std::string> locations;
    std::string chosen;
    bool subEnabled = false;
    Open({1}, [&](fomPicSearchSet& f) {
        locations = Texts(f.cboLocation);
        chosen = S(f.cboLocation->currentText());
        subEnabled = f.chkSubDirFlg->isEnabled();
        Click(f.cmdCancel);
    });
    EXPECT_EQ(locations, (std::vector<std::string>{"（アルバム全体）"}));
    EXPECT_EQ(chosen, "（アルバム全体）");
    EXPECT_TRUE(subEnabled);

    // With files shown, that entry disables the subfolder box and keeps its tick.
    panes.Shown = {10};
    bool ticked = false;
    Open({1}, [&](fomPicSearchSet& f) {
        f.cboLocation->setFocus();
        QTest::keyClick(f.cboLocation, Qt::Key_Down);
        subEnabled = f.chkSubDirFlg->isEnabled();
        ticked = f.chkSubDirFlg->isChecked();
        Click(f.cmdCancel);
    });
    EXPECT_FALSE(subEnabled);
    EXPECT_TRUE(ticked);
}

// Closing the window during a run cancels it: what was found still makes the folder and its
// message, then the window closes; without a hit it closes quietly.
TEST_F(PicSearchDialog, ClosingDuringARun)
{
    // With a budget of 0 the search lets queued events in while it is still running, which both
    // rounds rely on.
    SetSearchYieldBudget(0);
    Settings.Search.AID = -2;
    // Picture 13 comes first and does not match, and 10 is the first hit. The matches 11 and 12
    // are left over, so a folder of just 10 and the reference proves that the run stopped early.
    panes.Shown = {13, 10, 11, 12};
    for (const int closeAtHit : {1, 0}) {
        SCOPED_TRACE(closeAtHit);
        ClearVFolders();
        box = platform::ScriptedMessageBox();
        const int32_t r = Open({1}, [&](fomPicSearchSet& f) {
            // The window title reports progress. One round waits for the first hit, the other for
            // the 0 percent title, before anything has been found.
            const std::string wanted = closeAtHit ? "該当 1 件" : "検索中(0 ％)";
            auto* filter = new QObject(&f);
            struct Closer : QObject {
                fomPicSearchSet* f;
                std::string wanted;
                // The title can change again before the close is carried out, so this keeps it
                // from being queued twice.
                bool done = false;
                bool eventFilter(QObject*, QEvent* e) override
                {
                    if (!done && e->type() == QEvent::WindowTitleChange &&
                        f->windowTitle().toStdString().find(wanted) != std::string::npos) {
                        done = true;
                        // Queued, so that the window closes from the event loop and not in the
                        // middle of its own title change.
                        QMetaObject::invokeMethod(f, [w = f] { w->close(); }, Qt::QueuedConnection);
                    }
                    return false;
                }
            };
            auto* closer = new Closer;
            // The dialog owns the filter object and that owns the closer, so both are deleted with
            // the dialog.
            closer->setParent(filter);
            closer->f = &f;
            closer->wanted = wanted;
            f.installEventFilter(closer);
            Click(f.cmdSearch);
        });
        if (closeAtHit) {
            EXPECT_EQ(r, 0);
            const auto folders = Folders();
            ASSERT_EQ(folders.size(), 1u);
            EXPECT_EQ(folders[0].second, (std::vector<int32_t>{10, 1}));
            EXPECT_EQ(Messages(), (std::vector<std::string>{"検索結果: 1 件のファイルが見つかりました"}));
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_TRUE(Folders().empty());
            EXPECT_TRUE(Messages().empty());
        }
    }
}

// The cancel button during a run stops it and, without a hit, leaves the dialog open.
TEST_F(PicSearchDialog, CancelDuringARunKeepsTheDialog)
{
    SetSearchYieldBudget(0);
    Settings.Search.AID = -2;
    // Picture 10 would match if the run went on, so the message that nothing was found shows that
    // it was stopped.
    panes.Shown = {13, 10};
    bool stillOpen = false;
    const int32_t r = Open({1}, [&](fomPicSearchSet& f) {
        // Queued before the click because Click returns only after the search has ended; Escape is
        // then delivered while the search handles events.
        QMetaObject::invokeMethod(&f, [&f] { QTest::keyClick(&f, Qt::Key_Escape); }, Qt::QueuedConnection);
        Click(f.cmdSearch);
        // The panel must be usable again after the stopped run, not just visible.
        stillOpen = f.isVisible() && f.picPanel->isEnabled();
        Click(f.cmdCancel);
    });
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(stillOpen);
    // Unlike closing the window, stopping without a hit still gives the message.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"検索結果: 該当するファイルはありませんでした"}));
    EXPECT_TRUE(Folders().empty());
}

} // namespace
