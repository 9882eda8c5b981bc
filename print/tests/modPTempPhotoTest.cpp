// Preparing pictures for photo frames: size caps, fitting, turning, overlays and the loader of
// template pictures.
#include "PrintTestSupport.h"
#include "modPTempPhoto.h"
#include "NonRegularInput.h"
#include "modPicIO.h"

#include <QImage>

using namespace print_test;

namespace {

using Rgb = std::array<uint8_t, 3>;
// The three channels of kPhoto differ, so swapped colour channels would show up in a comparison.
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0}, kPhoto{10, 120, 200};

// A picture whose pixels tell their own column (red) and row (green) modulo 256.
DibHandle Coded(int w, int h)
{
    // The cast wraps at 256, so column 349 is stored as 93. A pixel read after cutting thus tells
    // where it came from, up to multiples of 256.
    return MakeDib24(w, h, [](int x, int y) { return Rgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0}; });
}

// Gives the tests a folder for their pictures and binds the library before a test body makes its
// first call.
class Photo : public ::testing::Test {
protected:
    Photo() : dir_(TempDir("photo")) { BindLibrary(); }
    // Saves a picture beside the template as a file of the format.
    void Save(DibHandle dib, const std::string& name, const char* format)
    {
        // A failed ASSERT leaves only this function; the calling test runs on and then fails where
        // it needs the file.
        ASSERT_TRUE(DibToPicture(dib).save(QString::fromStdString((dir_ / name).string()), format)) << name;
    }
    PTempOverlayCache Cache()
    {
        PTempOverlayCache c;
        // No test writes a.kvt itself. The path serves to name the folder in which overlays are
        // looked up.
        c.TemplatePath = Win(dir_ / "a.kvt");
        return c;
    }
    fs::path dir_;
};

} // namespace

TEST_F(Photo, SizeCaps)
{
    struct Case {
        int w, h, cap, nw, nh;
    };
    // Cap 1 limits the longer side to 400 and cap 2 to 200, while 0 and 5 set no limit. 1600 ×
    // 1200 under cap 1 is scaled by 400 / 1600 to 400 × 300, and 3000 × 100 under cap 2 gives a
    // height of 6.67, rounded to 7. A picture already within the cap is not enlarged.
    const Case cases[] = {
        {1600, 1200, 1, 400, 300}, {1200, 1600, 1, 300, 400}, {300, 300, 1, 300, 300}, {1000, 1000, 2, 200, 200},
        {3000, 100, 2, 200, 7},    {1600, 1200, 0, 1600, 1200}, {1600, 1200, 5, 1600, 1200},
    };
    for (const Case& c : cases) {
        Dib pic(Plain(c.w, c.h));
        // The call may put a new handle into pic.h, so comparing it with the old one shows whether
        // the picture was replaced.
        const DibHandle before = pic.h;
        EXPECT_EQ(LimitPhotoSize(pic.h, c.cap), 0);
        EXPECT_EQ(pic.Width(), c.nw) << c.w << "x" << c.h << " cap " << c.cap;
        EXPECT_EQ(pic.Height(), c.nh) << c.w << "x" << c.h << " cap " << c.cap;
        if (c.nw == c.w && c.nh == c.h) {
            EXPECT_EQ(pic.h, before); // untouched, not copied
        }
    }
}

TEST_F(Photo, StretchAndCropToTheFrame)
{
    Dib stretched(Coded(400, 300));
    // The frame gives proportions, not a size in pixels: for a square frame the width of 400 stays
    // and the height grows from 300 to 400.
    FitPhoto(stretched.h, kFitStretch, 50, 50);
    EXPECT_EQ(stretched.Width(), 400);
    EXPECT_EQ(stretched.Height(), 400);

    Dib cropped(Coded(400, 300));
    // The largest square in 400 × 300 has sides of 300. The 100 spare columns are split evenly, so
    // the cut runs from column 50 to column 349.
    FitPhoto(cropped.h, kFitCrop, 50, 50);
    EXPECT_EQ(cropped.Width(), 300);
    EXPECT_EQ(cropped.Height(), 300);
    EXPECT_EQ(PixelAt(cropped.h, 0, 0), (Rgb{50, 0, 0})); // cut from x 50, y 0
    EXPECT_EQ(PixelAt(cropped.h, 299, 299), (Rgb{static_cast<uint8_t>(349), static_cast<uint8_t>(299), 0}));

    Dib tall(Coded(100, 400));
    FitPhoto(tall.h, kFitCrop, 100, 100);
    EXPECT_EQ(tall.Height(), 100);
    // The same centring along the height: (400 - 100) / 2 = 150 rows are dropped above the cut.
    EXPECT_EQ(PixelAt(tall.h, 0, 0), (Rgb{0, 150, 0}));

    for (int32_t mode : {1, 2, 0, 7}) {
        Dib same(Coded(400, 300));
        const DibHandle before = same.h;
        // 400 × 300 reduces to 4 × 3, so neither stretching nor cropping has anything to do here.
        FitPhoto(same.h, mode, 4, 3); // the frame's own proportions, or no fitting
        EXPECT_EQ(same.h, before) << mode;
        FitPhoto(same.h, mode, 0, 3); // a frame without area changes nothing
        EXPECT_EQ(same.h, before) << mode;
    }
}

TEST_F(Photo, TurningCapsFirst)
{
    Dib pic(Coded(1600, 1200));
    // The cap reduces 1600 × 1200 to 400 × 300, and the quarter turn then swaps the sides to 300 ×
    // 400.
    RotatePhoto(pic.h, 1, kCap400);
    EXPECT_EQ(pic.Width(), 300);
    EXPECT_EQ(pic.Height(), 400);
    Dib kept(Coded(30, 20));
    const DibHandle before = kept.h;
    RotatePhoto(kept.h, 9, kCapNone); // a type the library refuses leaves the picture
    EXPECT_EQ(kept.h, before);
}

TEST_F(Photo, OverlayOverThePictureKeepsMaskColouredPixels)
{
    // The left half has the mask colour and the right half is blue. Stretched over the 200 × 100
    // photo the seam falls at x 100, so the samples at 50 and 150 lie well clear of any blending
    // there.
    Dib overlay(MakeDib24(20, 10, [](int x, int) { return x < 10 ? kWhite : kBlue; }));
    // PNG is lossless, so the white pixels still match the mask colour exactly after loading.
    Save(overlay.h, "half.png", "PNG");
    Dib pic(Plain(200, 100, kPhoto));
    PTempOverlayCache cache = Cache();
    PTempOverlayRec o{0, "half.png", 0xFFFFFF};
    ASSERT_EQ(OverlayPhoto(pic.h, o, kCapNone, cache), 0);
    EXPECT_EQ(pic.Width(), 200);
    EXPECT_EQ(PixelAt(pic.h, 50, 50), kPhoto);
    EXPECT_EQ(PixelAt(pic.h, 150, 50), kBlue);
    cache.Clear();
}

TEST_F(Photo, OverlayOverTheFramePadsToItsProportions)
{
    // A black border of 1 pixel around white: stretched to 800 × 400 the border is 10 pixels.
    Dib overlay(MakeDib24(80, 40, [](int x, int y) { return x == 0 || y == 0 || x == 79 || y == 39 ? kBlack : kWhite; }));
    Save(overlay.h, "border.bmp", "BMP");
    Dib pic(Plain(300, 400, kPhoto));
    PTempOverlayCache cache = Cache();
    PTempOverlayRec o{1, "border.bmp", 0xFFFFFF};
    // The frame is 2 to 1, so the 300 × 400 photo gets a canvas of 800 × 400 and sits in its
    // middle, from (800 - 300) / 2 = 250 up to column 549. The overlay's white interior is the
    // mask colour and lets canvas and photo show through.
    ASSERT_EQ(OverlayPhotoFrame(pic.h, o, kCapNone, 100, 50, cache), 0);
    EXPECT_EQ(pic.Width(), 800);
    EXPECT_EQ(pic.Height(), 400);
    EXPECT_EQ(PixelAt(pic.h, 5, 200), kBlack);     // the overlay, stretched
    EXPECT_EQ(PixelAt(pic.h, 795, 395), kBlack);
    EXPECT_EQ(PixelAt(pic.h, 100, 200), kWhite);   // the canvas
    EXPECT_EQ(PixelAt(pic.h, 249, 200), kWhite);
    EXPECT_EQ(PixelAt(pic.h, 250, 200), kPhoto);   // the picture from x 250
    EXPECT_EQ(PixelAt(pic.h, 549, 200), kPhoto);
    EXPECT_EQ(PixelAt(pic.h, 550, 200), kWhite);
    cache.Clear();
}

TEST_F(Photo, OverlaysAreFoundBesideTheTemplateAndCachedByName)
{
    // Each overlay is one solid colour other than the mask, so it covers the whole photo and a
    // single pixel tells which was laid on last.
    Dib a(Plain(8, 8, kRed)), b(Plain(8, 8, kBlue));
    Save(a.h, "a.png", "PNG");
    Save(b.h, "b.png", "PNG");
    PTempOverlayCache cache = Cache();
    Dib pic(Plain(50, 50, kPhoto));
    PTempOverlayRec oa{0, "a.png", 0xFFFFFF}, ob{0, "b.png", 0xFFFFFF};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(OverlayPhoto(pic.h, oa, kCapNone, cache), 0);
    EXPECT_EQ(cache.Loads, 1);
    EXPECT_EQ(PixelAt(pic.h, 1, 1), kRed);
    // Alternating two overlays loads at every change.
    for (const PTempOverlayRec* o : {&ob, &oa, &ob}) ASSERT_EQ(OverlayPhoto(pic.h, *o, kCapNone, cache), 0);
    EXPECT_EQ(cache.Loads, 4);
    EXPECT_EQ(PixelAt(pic.h, 1, 1), kBlue);

    // A full path is taken as it is; a missing overlay fails the placement and leaves the photo.
    PTempOverlayRec full{0, Win(dir_ / "a.png"), 0xFFFFFF};
    EXPECT_EQ(OverlayPhoto(pic.h, full, kCapNone, cache), 0);
    EXPECT_EQ(PixelAt(pic.h, 1, 1), kRed);
    const DibHandle before = pic.h;
    PTempOverlayRec missing{0, "nothing.png", 0xFFFFFF};
    EXPECT_EQ(OverlayPhoto(pic.h, missing, kCapNone, cache), -1);
    // On success a 2 × 1 frame would widen the square photo, so the unchanged handle also shows
    // that no padded canvas is left behind when the overlay cannot be loaded.
    EXPECT_EQ(OverlayPhotoFrame(pic.h, missing, kCapNone, 2, 1, cache), -1);
    EXPECT_EQ(pic.h, before);
    cache.Clear();
    // Picture and name are dropped together, since a name left behind would claim a picture that
    // the cache no longer holds.
    EXPECT_EQ(cache.Dib, 0);
    EXPECT_TRUE(cache.Name.empty());
}

TEST_F(Photo, TheCachedOverlayIsCapped)
{
    Dib big(Plain(1000, 500, kRed));
    Save(big.h, "big.jpg", "JPEG");
    PTempOverlayCache cache = Cache();
    Dib pic(Plain(50, 50, kPhoto));
    ASSERT_EQ(OverlayPhoto(pic.h, PTempOverlayRec{0, "big.jpg", 0xFFFFFF}, kCap200, cache), 0);
    int32_t w = 0, h = 0, bits = 0;
    // The size is read from the cached picture, not from the photo: the cap is applied to the
    // overlay as it is kept, bringing 1000 × 500 down to 200 × 100.
    GetDibInfo(cache.Dib, w, h, bits);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    cache.Clear();
}

TEST_F(Photo, TemplatePicturesInEveryFormat)
{
    Dib red(Plain(16, 16, kRed));
    Save(red.h, "p.bmp", "BMP");
    Save(red.h, "p.png", "PNG");
    Save(red.h, "p.jpg", "JPEG");
    Save(red.h, "p.ico", "ICO");
    // A 1 × 1 GIF of a red pixel (Qt writes no GIF).
    WriteText(dir_ / "p.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                                          35));
    const std::string tpl = Win(dir_ / "a.kvt");
    for (const char* name : {"p.bmp", "p.png", "p.jpg", "p.ico", "p.gif"}) {
        Dib got(LoadPTempPicture(name, tpl));
        // Stops the test before PixelAt would be handed an empty handle.
        ASSERT_NE(got.h, 0) << name;
        const Rgb c = PixelAt(got.h, 0, 0);
        // Bounds instead of exact values, because JPEG is lossy and may shift pure red slightly.
        EXPECT_GT(c[0], 230) << name;
        EXPECT_LT(c[1], 30) << name;
    }
    EXPECT_EQ(LoadPTempPicture("missing.png", tpl), 0);
    EXPECT_EQ(LoadPTempPicture("", tpl), 0);
    // The signature is that of a real PNG but no valid chunk follows, so the file looks like a
    // picture and fails only in decoding.
    WriteText(dir_ / "broken.png", "\x89PNG\r\n\x1a\n broken");
    EXPECT_EQ(LoadPTempPicture("broken.png", tpl), 0);
}

TEST_F(Photo, APictureTooLargeIsNotDecoded)
{
    // A BMP header that claims 40000 × 40000 pixels and holds none.
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    // BMP fields are little-endian, so the low byte goes first: 40000, or 0x9C40, is written as 40
    // 9C 00 00.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The file header of 14 bytes and the info header of 40 make 54, which is both the file size
    // and the offset of the pixels. Width and height follow at 18 and 22, then one plane and 24
    // bits per pixel. Decoded, that would take 4.8 billion bytes.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 40000);
    put32(22, 40000);
    bmp[26] = 1;
    bmp[28] = 24;
    WriteText(dir_ / "huge.bmp", bmp);
    EXPECT_EQ(LoadPTempPicture("huge.bmp", Win(dir_ / "a.kvt")), 0);
    // The same bytes are refused without a file as well, so the limit holds on both ways in.
    EXPECT_EQ(PTempPictureOfBytes(bmp), 0);
}

TEST_F(Photo, APictureDecodedLargerThanItsSizeSaysIsNotTaken)
{
    // A 34-byte GIF whose size reads as 2 × 1 (its one frame) while the picture decoded is its
    // logical screen, 2 × 64513: more rows than a picture may have.
    const fs::path file = fs::path(KAVREL_SOURCE_DIR) / "print/tests/data/repro-gif-screen-taller-than-its-size.gif";
    const std::string bytes = ReadAll(file);
    // Guards the check below: an empty or altered file could also give 0, but for another reason.
    ASSERT_EQ(bytes.size(), 34u);
    EXPECT_EQ(PTempPictureOfBytes(bytes), 0);
    fs::copy_file(file, dir_ / "tall.gif");
    EXPECT_EQ(LoadPTempPicture("tall.gif", Win(dir_ / "a.kvt")), 0);
}

TEST_F(Photo, NonRegularFilesFailAtOnce)
{
    const std::string tpl = Win(dir_ / "a.kvt");
    // Each entry pairs a reader's name with a call that returns true when the reader reports
    // failure in its own way: -1, an empty name, a zero handle or a count of zero.
    kavrel_test::ExpectEveryReaderFailsWithinASecond({
        {"LoadPTemp", [](const fs::path& in) {
             PTempRec t;
             return LoadPTemp(t, Win(in)) == -1;
         }},
        {"ReadPTempName", [](const fs::path& in) { return ReadPTempName(Win(in)).empty(); }},
        {"LoadPTempPicture", [&](const fs::path& in) { return LoadPTempPicture(Win(in), tpl) == 0; }},
        {"GetPTempList", [&](const fs::path&) {
             std::vector<std::string> names, files;
             return GetPTempList(Win(dir_ / "list"), names, files) == 0;
         },
         [&] {
             // The list reader takes a folder, not a file, so this entry also says where its input
             // must be placed, and creates the folder first.
             fs::create_directories(dir_ / "list");
             return dir_ / "list" / "x.kvt";
         }},
    });
}
