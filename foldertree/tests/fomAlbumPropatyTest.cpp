// The album properties dialog of the folder tree's album rows.
#include "fomAlbumPropaty.h"

#include "CatalogueState.h"
#include "FormShots.h"
#include "modAlbumCtrl.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <vector>

namespace {

// The album table is global, so it is emptied on both sides: a test starts without albums left by
// others and leaves none behind.
class Albums : public ::testing::Test {
protected:
    void SetUp() override { DataBase.Albums.Clear(); }
    void TearDown() override { DataBase.Albums.Clear(); }
};

QString Grab(QWidget& w, const char* name)
{
    // The test run's form-shots/ keeps the pictures for a look after the run.
    const QString path = FormShotPath(name);
    // Takes the widget as it looks at this moment, so call it while the dialog is up, from inside
    // the `during` function.
    w.grab().save(path);
    return path;
}

// Runs the dialog modally; `during` acts on it once it is up.
int32_t RunDialog(fomAlbumPropaty& f, int32_t aid, std::function<void()> during)
{
    // View() blocks in its own event loop, so the action is queued first and a zero timer fires it
    // once that loop runs. Capturing `during` by reference works because View() returns only after
    // the dialog has closed. The action must therefore close the dialog itself, or the call never
    // comes back.
    QTimer::singleShot(0, &f, [&] { during(); });
    return f.View(aid);
}

class AlbumDialog : public Albums {};

TEST_F(AlbumDialog, ShowsTheAlbumAndWritesOnlyOnOk)
{
    const int32_t a = CreateAlbum("家族旅行");
    SetAlbumColor(a, AlbumPink);
    SetAlbumSearchMode(a, 1);
    for (int32_t d : {1, 2, 3}) AddAlbumDID(a, d);

    fomAlbumPropaty f;
    int32_t seenColor = -1;
    const int32_t r = RunDialog(f, a, [&] {
        EXPECT_EQ(f.windowTitle().toStdString(), "家族旅行のプロパティ");
        EXPECT_EQ(f.Label1->text().toStdString(), "アルバム名：");
        EXPECT_EQ(f.lblName->text().toStdString(), "家族旅行");
        EXPECT_EQ(f.Label3->text().toStdString(), "登録フォルダ数：");
        EXPECT_EQ(f.lblFolders->text().toStdString(), "3 個");
        // text() returns the caption with its mnemonic marker, so the ampersand belongs to the
        // expected string although the screen shows an underlined C.
        EXPECT_EQ(f.Label4->text().toStdString(), "アルバム色(&C)：");
        EXPECT_EQ(f.Label2->text().toStdString(), "検索属性：");
        EXPECT_EQ(f.optSearchMode[0]->text().toStdString(), "常に検索できる(&A)");
        EXPECT_EQ(f.optSearchMode[1]->text().toStdString(), "開いている時だけ検索できる(&O)");
        EXPECT_EQ(f.optSearchMode[2]->text().toStdString(), "検索できない(&N)");
        EXPECT_EQ(f.cmdOK->text().toStdString(), "OK");
        EXPECT_EQ(f.cmdCancel->text().toStdString(), "キャンセル");
        ASSERT_EQ(f.optAlbumColor.size(), 7u);
        // The buttons are indexed by colour: the album was set to AlbumPink, and button 4 is the
        // one checked. Button 1, clicked below, ends up stored as AlbumBlue.
        EXPECT_TRUE(f.optAlbumColor[4]->isChecked());
        EXPECT_EQ(f.lblColor->text().toStdString(), "ピンク色");
        EXPECT_TRUE(f.optSearchMode[1]->isChecked());
        EXPECT_FALSE(Grab(f, "album-properties-pink").isEmpty());
        f.optAlbumColor[1]->click();
        EXPECT_EQ(f.lblColor->text().toStdString(), "青色");
        f.optSearchMode[2]->click();
        Grab(f, "album-properties-blue");
        // Read after the clicks but before OK. It must still be pink, which shows that choosing a
        // button changes only the dialog and that OK does the writing.
        seenColor = GetAlbumColor(a);
        f.cmdOK->click();
    });
    EXPECT_EQ(seenColor, AlbumPink);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(GetAlbumColor(a), AlbumBlue);
    EXPECT_EQ(GetAlbumSearchMode(a), 2);
}

TEST_F(AlbumDialog, ALongNameIsShortenedInTheMiddleAndTheDialogKeepsItsSize)
{
    QString longName;
    // Every three steps add five characters, one digit and two two-character words, so 60 steps
    // give exactly 100. The text starts with 0 and ends with 行, so the checks on the first and
    // last character below can tell the two ends apart.
    for (int i = 0; longName.size() < 100; ++i) longName += i % 3 ? QString::fromUtf8("旅行") : QString::number(i % 10);
    longName.truncate(100);
    const int32_t shortAlbum = CreateAlbum("A");
    const int32_t longAlbum = CreateAlbum(longName.toStdString());
    // Makes sure the catalogue kept all 100 characters; otherwise the shortening seen below might
    // come from the store and not from the dialog.
    ASSERT_EQ(QString::fromStdString(GetAlbumName(longAlbum)), longName);

    QSize shortSize;
    fomAlbumPropaty s;
    RunDialog(s, shortAlbum, [&] {
        // Measured while the dialog is up, so both sizes are compared in the same state.
        shortSize = s.size();
        s.cmdCancel->click();
    });
    fomAlbumPropaty f;
    RunDialog(f, longAlbum, [&] {
        Grab(f, "album-properties-long-name");
        EXPECT_EQ(f.size(), shortSize);
        EXPECT_LE(f.width(), 640);
        const QString shown = f.lblName->text();
        EXPECT_LT(shown.size(), longName.size());
        // U+2026 is the single ellipsis character. Finding it while both ends of the name survive
        // means the cut was made in the middle.
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_EQ(shown.front(), longName.front());
        EXPECT_EQ(shown.back(), longName.back());
        // Measured with the label's own font, since the width in pixels decides whether the text
        // fits, not the number of characters.
        EXPECT_LE(f.lblName->fontMetrics().horizontalAdvance(shown), f.lblName->width());
        EXPECT_EQ(f.lblName->toolTip(), longName);
        // Both buttons lie inside the dialog.
        for (QWidget* b : {static_cast<QWidget*>(f.cmdOK), static_cast<QWidget*>(f.cmdCancel)})
            EXPECT_TRUE(f.rect().contains(QRect(b->mapTo(&f, QPoint(0, 0)), b->size())));
        f.cmdCancel->click();
    });
    // A short name is shown whole.
    fomAlbumPropaty again;
    RunDialog(again, shortAlbum, [&] {
        EXPECT_EQ(again.lblName->text().toStdString(), "A");
        again.cmdCancel->click();
    });
}

TEST_F(AlbumDialog, OkWithoutChangesWritesTheSameValues)
{
    const int32_t a = CreateAlbum("A");
    // Values other than the defaults make the test meaningful: a new album has search mode 0, so a
    // dialog that failed to load mode 1 would write something else on OK.
    SetAlbumColor(a, AlbumBlack);
    SetAlbumSearchMode(a, 1);
    fomAlbumPropaty f;
    EXPECT_EQ(RunDialog(f, a, [&] { f.cmdOK->click(); }), 0);
    EXPECT_EQ(GetAlbumColor(a), AlbumBlack);
    EXPECT_EQ(GetAlbumSearchMode(a), 1);
}

TEST_F(AlbumDialog, CancelAndTheCloseBoxWriteNothing)
{
    const int32_t a = CreateAlbum("A");
    SetAlbumColor(a, AlbumRed);
    // Both ways out share one album, so the first must leave it untouched for the second to start
    // from the same values.
    const std::vector<std::function<void(fomAlbumPropaty&)>> ways = {
        [](fomAlbumPropaty& f) { f.cmdCancel->click(); },
        [](fomAlbumPropaty& f) { f.close(); },
    };
    for (const auto& leave : ways) {
        fomAlbumPropaty f;
        const int32_t r = RunDialog(f, a, [&] {
            // Colour and mode are both changed first, so there is something to throw away when the
            // dialog is left.
            f.optAlbumColor[5]->click();
            f.optSearchMode[2]->click();
            leave(f);
        });
        EXPECT_EQ(r, -1);
        EXPECT_EQ(GetAlbumColor(a), AlbumRed);
        EXPECT_EQ(GetAlbumSearchMode(a), 0);
    }
}

TEST_F(AlbumDialog, UnknownColourAndModeShowTheFirstColourAndNever)
{
    const int32_t a = CreateAlbum("A");
    // The dialog has seven colour buttons, 0 to 6, and three mode buttons, 0 to 2, so 9 and 7
    // match none of them.
    SetAlbumColor(a, 9);
    SetAlbumSearchMode(a, 7);
    fomAlbumPropaty f;
    const int32_t r = RunDialog(f, a, [&] {
        EXPECT_TRUE(f.optAlbumColor[0]->isChecked());
        EXPECT_EQ(f.lblColor->text().toStdString(), "緑色");
        EXPECT_TRUE(f.optSearchMode[2]->isChecked());
        EXPECT_EQ(f.lblFolders->text().toStdString(), "0 個");
        f.cmdCancel->click();
    });
    EXPECT_EQ(r, -1);
    // The stored values are still 9 and 7: the buttons shown in their place are for display and
    // are not written back on cancel.
    EXPECT_EQ(GetAlbumColor(a), 9);
    EXPECT_EQ(GetAlbumSearchMode(a), 7);
}

} // namespace
