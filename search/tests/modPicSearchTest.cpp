// The picture search engine over a small catalogue whose thumbnails are plain colours: the
// caption of a run, its flags, which candidates are compared and which become hits, and a run
// stopped by the abort flag.
#include "modPicSearch.h"

#include "PicSearchTestSupport.h"
#include "SearchCommon.h"
#include "SearchTestSupport.h"

#include <QEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace pictest;

namespace {

const Rgb kGrey{128, 128, 128};
const Rgb kRed{255, 0, 0};

// The captions a window takes, with the busy flag at each; a test may act on a caption.
class CaptionLog : public QObject {
public:
    explicit CaptionLog(QWidget* w) : w_(w) { w->installEventFilter(this); }
    std::vector<std::string> captions;
    std::vector<int16_t> busy;
    std::function<void(const std::string&)> onCaption;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::WindowTitleChange) {
            captions.push_back(w_->windowTitle().toStdString());
            busy.push_back(BusyFlg);
            if (onCaption) onCaption(captions.back());
        }
        return false;
    }

private:
    QWidget* w_;
};

class PicSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setWindowTitle(QString::fromUtf8("画像検索"));
        BusyFlg = 0;
        SearchAbortFlg = 0;
    }
    void TearDown() override
    {
        SetCatalogue({});
        BusyFlg = 0;
        SearchAbortFlg = 0;
    }

    // A search over the shown files with the references, at 100 on every channel.
    PicSearchCond Cond(std::vector<int32_t> refs, std::vector<int32_t> shown)
    {
        PicSearchCond c;
        c.Location = kLocShown;
        c.HSV = {100, 100, 100};
        c.FIDs = refs;
        c.nFID = static_cast<int32_t>(refs.size());
        c.ViewFIDs = shown;
        c.nViewFID = static_cast<int32_t>(shown.size());
        c.Dialog = &window;
        return c;
    }

    static std::string Pct(int p, int hits = 0)
    {
        std::string s = "画像検索 - 検索中(" + std::to_string(p) + " ％) ";
        if (hits > 0) s += " 該当 " + std::to_string(hits) + " 件";
        return s;
    }

    QWidget window;
    ThumbStore store;
};

TEST_F(PicSearch, CaptionsOfTwoReferencesOverFiftyCandidates)
{
    // The 50 candidates are not registered: every pair is counted and passed over.
    SetCatalogue({PlainPicture(store, 1, kGrey), PlainPicture(store, 2, kGrey)});
    std::vector<int32_t> shown;
    for (int i = 0; i < 50; ++i) shown.push_back(100 + i);
    CaptionLog log(&window);
    std::vector<int32_t> hits;
    EXPECT_EQ(SearchPictures(Cond({1, 2}, shown), hits), 0);

    std::vector<std::string> want{"画像検索 - 検索候補抽出", "画像検索 - 検索中(0 ％)"};
    for (int p = 1; p <= 99; ++p) want.push_back(Pct(p));
    want.push_back("画像検索");
    EXPECT_EQ(log.captions, want);
    // The second reference's first candidate is the 51st pair: 50 ％.
    EXPECT_EQ(log.captions[2 + 49], Pct(50));
    // Busy from the first caption to the last but one; the caption returns after it.
    for (size_t i = 0; i + 1 < log.busy.size(); ++i) EXPECT_EQ(log.busy[i], -1) << i;
    EXPECT_EQ(BusyFlg, 0);
}

TEST_F(PicSearch, CaptionsCountTheHits)
{
    // One reference over 8 candidates, the first three like it.
    std::vector<CatFile> files{PlainPicture(store, 1, kGrey)};
    std::vector<int32_t> shown;
    for (int i = 0; i < 8; ++i) {
        files.push_back(PlainPicture(store, 10 + i, i < 3 ? kGrey : kRed));
        shown.push_back(10 + i);
    }
    SetCatalogue(files);
    CaptionLog log(&window);
    std::vector<int32_t> hits;
    EXPECT_EQ(SearchPictures(Cond({1}, shown), hits), 3);
    EXPECT_EQ(hits, (std::vector<int32_t>{10, 11, 12}));
    const std::vector<std::string> want{"画像検索 - 検索候補抽出", "画像検索 - 検索中(0 ％)", Pct(12, 1), Pct(25, 2),
                                        Pct(38, 3), Pct(50, 3), Pct(62, 3), Pct(75, 3), Pct(88, 3), "画像検索"};
    EXPECT_EQ(log.captions, want);
    EXPECT_EQ(Pct(50, 3), "画像検索 - 検索中(50 ％)  該当 3 件");
}

TEST_F(PicSearch, NoReferenceTouchesNothing)
{
    SetCatalogue({PlainPicture(store, 1, kGrey)});
    SearchAbortFlg = -1;
    CaptionLog log(&window);
    std::vector<int32_t> hits{7};
    PicSearchCond c = Cond({1}, {1});
    c.nFID = 0;
    EXPECT_EQ(SearchPictures(c, hits), 0);
    EXPECT_TRUE(log.captions.empty());
    EXPECT_EQ(SearchAbortFlg, -1);
    EXPECT_EQ(BusyFlg, 0);
}

TEST_F(PicSearch, UnusableReferencesAndEmptyCandidates)
{
    CatFile notAnalysed = PlainPicture(store, 1, kGrey);
    notAnalysed.Pmd = -1;
    SetCatalogue({notAnalysed, PlainPicture(store, 2, kGrey)});
    CaptionLog log(&window);
    std::vector<int32_t> hits;
    EXPECT_EQ(SearchPictures(Cond({1, 99}, {2}), hits), 0);
    EXPECT_EQ(log.captions, (std::vector<std::string>{"画像検索 - 検索候補抽出", "画像検索 - 検索中(0 ％)", "画像検索"}));

    log.captions.clear();
    EXPECT_EQ(SearchPictures(Cond({2}, {}), hits), 0);
    EXPECT_EQ(log.captions, (std::vector<std::string>{"画像検索 - 検索候補抽出", "画像検索 - 検索中(0 ％)", "画像検索"}));
}

// A file like both references is listed once, among the first reference's hits; the
// references are never hits, although they are shown and like each other.
TEST_F(PicSearch, HitsInOrderOnceAndNeverAReference)
{
    const Rgb a{128, 128, 128}, b{160, 160, 160}, y{144, 144, 144}, z{175, 175, 175};
    SetCatalogue({PlainPicture(store, 1, a), PlainPicture(store, 2, b), PlainPicture(store, 3, y),
                  PlainPicture(store, 4, z), PlainPicture(store, 5, b)});
    PicSearchCond c = Cond({1, 2}, {4, 3, 1, 2, 5});
    c.HSV = {-1, -1, 90};
    std::vector<int32_t> hits;
    // 3 is like both (and comes first, from the first reference); 4 and 5 only like the second.
    EXPECT_EQ(SearchPictures(c, hits), 3);
    EXPECT_EQ(hits, (std::vector<int32_t>{3, 4, 5}));

    // Two references alike and a third file like them both: the third alone.
    SetCatalogue({PlainPicture(store, 11, kGrey), PlainPicture(store, 12, kGrey), PlainPicture(store, 13, kGrey)});
    EXPECT_EQ(SearchPictures(Cond({11, 12}, {11, 12, 13}), hits), 1);
    EXPECT_EQ(hits, (std::vector<int32_t>{13}));
}

TEST_F(PicSearch, CandidatesPassedOver)
{
    CatFile noInfo{20, 1, "n.txt", 0, std::nullopt};
    CatFile notYet = PlainPicture(store, 21, kGrey);
    notYet.Pmd = -1;
    CatFile missingThumb{22, 1, "m.jpg", 1, Info(999, kGrey)};
    SetCatalogue({PlainPicture(store, 1, kGrey), noInfo, notYet, missingThumb,
                  PlainPicture(store, 23, kGrey, "jpeg-read.png", 2), PlainPicture(store, 24, kGrey, "png-read.jpg", 6),
                  PlainPicture(store, 25, kGrey)});
    std::vector<int32_t> hits;
    EXPECT_EQ(SearchPictures(Cond({1}, {20, 21, 22, 555, 23, 24, 25}), hits), 3);
    EXPECT_EQ(hits, (std::vector<int32_t>{23, 24, 25}));

    // The type filter reads the picture information's type, not the name.
    PicSearchCond c = Cond({1}, {20, 21, 22, 555, 23, 24, 25});
    c.PicType = 6;
    EXPECT_EQ(SearchPictures(c, hits), 1);
    EXPECT_EQ(hits, (std::vector<int32_t>{24}));
}

TEST_F(PicSearch, AbortKeepsTheHitsFound)
{
    std::vector<CatFile> files{PlainPicture(store, 1, kGrey)};
    std::vector<int32_t> shown;
    for (int i = 0; i < 6; ++i) {
        files.push_back(PlainPicture(store, 10 + i, kGrey));
        shown.push_back(10 + i);
    }
    SetCatalogue(files);
    CaptionLog log(&window);
    log.onCaption = [](const std::string& c) {
        if (c.find("該当 2 件") != std::string::npos) SearchAbortFlg = -1;
    };
    std::vector<int32_t> hits;
    EXPECT_EQ(SearchPictures(Cond({1}, shown), hits), 2);
    EXPECT_EQ(hits, (std::vector<int32_t>{10, 11}));
    EXPECT_EQ(log.captions.back(), "画像検索");
    EXPECT_EQ(BusyFlg, 0);

    // Aborted before the first hit: nothing.
    log.onCaption = [](const std::string& c) {
        if (c.find("検索中(0 ％)") != std::string::npos) SearchAbortFlg = -1;
    };
    EXPECT_EQ(SearchPictures(Cond({1}, shown), hits), 0);
    EXPECT_TRUE(hits.empty());
}

// Thumbnail IDs are reused: a search never compares with a reference prepared by an earlier
// one.
TEST_F(PicSearch, EachSearchPreparesItsReferences)
{
    SetCatalogue({PlainPicture(store, 1, kGrey), PlainPicture(store, 2, kGrey)});
    std::vector<int32_t> hits;
    EXPECT_EQ(SearchPictures(Cond({1}, {2}), hits), 1);

    // SID 1 now holds another picture's thumbnail (red), under the same record.
    ThumbStore other;
    ThumbSpec red;
    red.palette = {kRed};
    other.Put(1, red);
    ThumbSpec grey;
    grey.palette = {kGrey};
    other.Put(2, grey);
    EXPECT_EQ(SearchPictures(Cond({1}, {2}), hits), 0);
}

} // namespace

// The candidates of an album location come from the catalogue's folders: one album with or
// without its subfolders, all searchable albums, never an album that may not be searched.
namespace {

class PicSearchAlbums : public searchtest::SearchTest {};

TEST_F(PicSearchAlbums, AlbumLocations)
{
    ThumbStore store;
    const int32_t a = Dir("a\\"), sub = Dir("a\\sub\\"), b = Dir("b\\");
    const int32_t ref = File("a\\ref.jpg"), like = File("a\\like.jpg"), red = File("a\\red.jpg");
    const int32_t below = File("a\\sub\\below.jpg"), never = File("b\\never.jpg");
    ASSERT_LT(a, sub);
    const int32_t album = Album("A", {a});
    Album("B", {b}, kAlbumSearchNever);
    for (const auto& [FID, colour] : std::vector<std::pair<int32_t, Rgb>>{
             {ref, kGrey}, {like, kGrey}, {red, kRed}, {below, kGrey}, {never, kGrey}}) {
        ThumbSpec t;
        t.palette = {colour};
        store.Put(FID + 100, t);
        PicInfoRec info = pictest::Info(FID + 100, colour);
        info.FID = FID;
        FL_PutPicInfo(info);
        FL_SetPmd(FID, 1);
    }
    QWidget window;
    PicSearchCond c;
    c.HSV = {100, 100, 100};
    c.FIDs = {ref};
    c.nFID = 1;
    c.Dialog = &window;
    struct Case {
        int32_t location;
        int16_t sub;
        std::vector<int32_t> hits;
    } cases[] = {{album, 0, {like}}, {album, -1, {like, below}}, {-1, 0, {like}}, {-1, -1, {like, below}}, {album + 5, -1, {}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.location);
        c.Location = k.location;
        c.SubFlg = k.sub;
        std::vector<int32_t> hits;
        EXPECT_EQ(SearchPictures(c, hits), static_cast<int32_t>(k.hits.size()));
        EXPECT_EQ(hits, k.hits);
    }
}

} // namespace
