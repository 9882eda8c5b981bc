// A job over catalogue files on a recording printer: what each file gives its slot.
#include "PrintCatalogueTestSupport.h"

#include "PictureBox.h"
#include "modPrintPage.h"

using namespace print_test;

namespace {

// Four slots, each with its file's name under it, the third also with its width and memo.
const char kNamed[] = "PrinterTemplate\r\nname=名前\r\npapersize=A4\r\nunit=mm\r\nphotonumbers=4\r\nword.size=4\r\n"
                      "word.name=IPAGothic\r\npage.area=20,280,60,8\r\ntotalpage.area=100,280,60,8\r\n"
                      "photo0.area=12,12,90,100\r\nphoto0.name.area=12,113,90,6\r\n"
                      "photo1.area=108,12,90,100\r\nphoto1.name.area=108,113,90,6\r\n"
                      "photo2.area=12,146,90,100\r\nphoto2.name.area=12,247,90,6\r\nphoto2.width.area=12,253,90,6\r\n"
                      "photo2.memo.area=12,259,90,6\r\n"
                      "photo3.area=108,146,90,100\r\nphoto3.name.area=108,247,90,6\r\nendtemplate\r\n";

class PrintOut : public PrintCatalogueTest {
protected:
    PrintOut() : PrintCatalogueTest("printout") {}
    void SetUp() override
    {
        PrintCatalogueTest::SetUp();
        WriteText(x_.Host("named.kvt"), kNamed);
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const PrinterCall& c : printers_.CallsOf("text"))
            if (c.Text != " ") out.push_back(c.Text);
        return out;
    }
    int32_t Count(const std::string& t) const
    {
        const std::vector<std::string> all = Texts();
        return static_cast<int32_t>(std::count(all.begin(), all.end(), t));
    }
    int32_t Run(const std::vector<int32_t>& files, int32_t start, const std::function<bool()>& cancelled = nullptr)
    {
        return PrintOutFiles(x_.Win("named.kvt"), 0, 0, -2, start, 1, -1, files, static_cast<int32_t>(files.size()),
                             &work_, cancelled);
    }
    PictureBox work_;
};

} // namespace

TEST_F(PrintOut, EveryRegisteredFileTakesASlot)
{
    x_.Dir("pics");
    WriteText(x_.Host("pics\\notes.txt"), "text");
    const int32_t notes = FL_AddFile(x_.Win("pics\\notes.txt"));
    const int32_t a = Picture("a.png", kRed, 150, 100);
    FileInfoRec info;
    FL_InitInfo(info);
    info.FID = a;
    info.FileMemo = "海の写真";
    ASSERT_GE(FL_SetInfo(info), 0);
    const std::vector<int32_t> files = {a, -1, notes, Picture("b.png", kBlue), Picture("c.png", kGreen),
                                        Picture("d.png", kYellow)};
    ASSERT_EQ(Run(files, 3), 0);
    EXPECT_FALSE(PrintJobState().Open);
    // Six entries from slot 3: two pages; the unregistered one is left out, the text file keeps
    // its slot without a picture.
    EXPECT_EQ(Count("2"), 3); // the total on both pages and the second page's number
    EXPECT_EQ(printers_.CallsOf("newpage").size(), 1u);
    EXPECT_EQ(printers_.CallsOf("image").size(), 4u);
    for (const char* name : {"a.png", "notes.txt", "b.png", "c.png", "d.png"}) EXPECT_EQ(Count(name), 1) << name;
    // The full picture, its width from the load, the memo from the catalogue.
    EXPECT_EQ(printers_.CallsOf("image")[0].ImageWidth, 150);
    EXPECT_EQ(Count("150"), 1);
    // (The recording printer gets a Japanese text in runs of one script each.)
    std::string all;
    for (const std::string& t : Texts()) all += t;
    EXPECT_NE(all.find("a.png海の写真150"), std::string::npos) << all;
    EXPECT_EQ(PrintJobState().SlotCounter, 2 + 5);
}

TEST_F(PrintOut, ACancelEndsTheJobWithThePagesSoFar)
{
    std::vector<int32_t> files;
    for (int i = 0; i < 6; ++i) files.push_back(Picture("p" + std::to_string(i) + ".png", kRed));
    int32_t asked = 0;
    ASSERT_EQ(Run(files, 1, [&] { return ++asked > 5; }), 0);
    EXPECT_EQ(asked, 6);
    EXPECT_EQ(printers_.CallsOf("image").size(), 5u);
    EXPECT_EQ(printers_.CallsOf("newpage").size(), 1u);
    EXPECT_FALSE(PrintJobState().Open);
}

TEST_F(PrintOut, NothingWithoutATemplateOrAPrinter)
{
    const std::vector<int32_t> files = {Picture("a.png", kRed)};
    EXPECT_EQ(PrintOutFiles(x_.Win("none.kvt"), 0, 0, -2, 1, 1, -1, files, 1, nullptr, nullptr), -1);
    // Pages drawn for a printer whose print service is stopped did not print.
    printers_.Backend().Scripts()[0].ServiceStopped = true;
    EXPECT_EQ(Run(files, 1), -2);
    EXPECT_FALSE(PrintJobState().Open);
    printers_.Backend().Scripts()[0].ServiceStopped = false;
    printers_.Backend().Scripts()[0].CannotOpen = true;
    SetPrinterBackend(&printers_.Backend());
    EXPECT_EQ(Run(files, 1), -1);
    EXPECT_FALSE(PrintJobState().Open);
}

TEST(PrintPageCount, CountsSlotsIn32Bits)
{
    EXPECT_EQ(PrintPageCount(3, 5, 4), 2);
    EXPECT_EQ(PrintPageCount(1, 0, 4), 0);
    EXPECT_EQ(PrintPageCount(1, 5, 0), 0);
    EXPECT_EQ(PrintPageCount(1, 40000, 1), 40000);
    EXPECT_EQ(PrintPageCount(2, INT32_MAX, 1), INT32_MAX);
}
