// File and drive icons over a desktop of the test's own: XDG_DATA_HOME holds a few MIME types,
// application entries and a small hicolor icon theme (every theme's fallback), the MIME-apps
// defaults sit in XDG_CONFIG_HOME, and the system's MIME database stays reachable for folders.
#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "PictureHooks.h"
#include "PicServices.h"
#include "PictureSeams.h"
#include "PictureServices.h"
#include "SystemColors.h"
#include "VolumeSeams.h"
#include "modIconRead.h"
#include "modPicIO.h"
#include "NonRegularInput.h"
#include "FormShots.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Icon colours: each theme icon is a square of its colour with transparent 4 x 4 corners, in
// another shade at 16 pixels than at 32, so the size drawn shows.
const QColor kDoc32(200, 0, 0), kDoc16(120, 0, 0);
const QColor kGeneric32(0, 160, 0), kGeneric16(0, 90, 0);
const QColor kApp32(0, 0, 100), kApp16(0, 0, 220);
const QColor kExe32(230, 140, 0), kExe16(150, 90, 0);
const QColor kFolder32(200, 200, 0), kFolder16(120, 120, 0);
const QColor kIco16(10, 200, 200), kIco32(90, 40, 160);
// The SVG is one filled square without transparent corners, so a single colour does: each pixel of
// the area it is drawn to must show it.
const QColor kSvg(255, 0, 255);

// The corners are cut by mirroring each of the 16 pixels of the top left one into the other three.
// At size 32, (0, 0) and (31, 31) are transparent while (4, 0) is the first opaque pixel of the
// top row.
QImage IconPicture(int size, const QColor& c)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(c);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (auto [px, py] : {std::pair{x, y}, {size - 1 - x, y}, {x, size - 1 - y}, {size - 1 - x, size - 1 - y}})
                img.setPixel(px, py, qRgba(0, 0, 0, 0));
    return img;
}

QByteArray IcoBytes(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    QImageWriter w(&buf, "ico"); // the writer opens the buffer
    EXPECT_TRUE(w.write(img)) << w.errorString().toStdString();
    return bytes;
}

// One ICO file of several single-image ones: the directories joined, the offsets moved.
QByteArray JoinIcos(const std::vector<QByteArray>& icos)
{
    const int n = static_cast<int>(icos.size());
    // The joined file starts with a 6-byte header and one 16-byte entry per image. Byte 2 marks
    // the type as icon and byte 4 holds the count, which therefore has to fit in one byte.
    QByteArray head(6 + 16 * n, '\0'), data;
    head[2] = 1;
    head[4] = static_cast<char>(n);
    for (int i = 0; i < n; ++i) {
        const QByteArray& one = icos[i];
        QByteArray entry = one.mid(6, 16);
        // An entry holds the byte size of its image at 8 and the offset from the start of the file
        // at 12. Both are copied as they lie in memory, which needs a little-endian host, as the
        // file format is little-endian.
        uint32_t size = 0, offset = 0;
        std::memcpy(&size, entry.constData() + 8, 4);
        std::memcpy(&offset, entry.constData() + 12, 4);
        // The new offset is the full directory plus the image data gathered so far. With two icons
        // the first image starts at 6 + 32 = 38 and the second at 38 plus the size of the first.
        // It has to be taken before this image is appended to data.
        const uint32_t moved = static_cast<uint32_t>(6 + 16 * n + data.size());
        std::memcpy(entry.data() + 12, &moved, 4);
        head.replace(6 + 16 * i, 16, entry);
        data += one.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(size));
    }
    return head + data;
}

void PutFile(const std::string& path, const QByteArray& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before a later step can read it.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

void PutText(const std::string& path, const std::string& text) { PutFile(path, QByteArray::fromStdString(text)); }

void PutPng(const std::string& path, const QImage& img)
{
    fs::create_directories(fs::path(path).parent_path());
    img.save(QString::fromStdString(path), "PNG");
}

// The desktop lives as long as the process at one place: Qt keeps the icon theme's folders and
// the MIME folders it found once.
class IconDesk : public ::testing::Test {
protected:
    static std::string root;

    static void SetUpTestSuite()
    {
        root = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp") + "/icondesk";
        // The marker is written as the very last step, so a desktop left half built by a broken
        // run is built again. A finished one is reused: after a change to the contents below, the
        // folder has to be removed for the change to show.
        if (fs::exists(root + "/ready")) return;
        const std::string data = root + "/data";
        // "kv-lost" and "kv-lost2" name icons that the theme does not have. A .kvg file therefore
        // falls back to its generic icon, while .kva, .kvi, .kvs and .kvn leave only their
        // application to supply one. A .kvp file has neither, and the icon of .kvb exists but is
        // no picture.
        PutText(data + "/mime/packages/kavrel-icons.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-kv-doc"><comment>KV document</comment><icon name="kv-doc"/><glob pattern="*.kvd"/></mime-type>
  <mime-type type="application/x-kv-gen"><comment>KV generic</comment><icon name="kv-lost"/><generic-icon name="kv-generic"/><glob pattern="*.kvg"/></mime-type>
  <mime-type type="application/x-kv-app"><comment>KV app document</comment><icon name="kv-lost"/><generic-icon name="kv-lost2"/><glob pattern="*.kva"/></mime-type>
  <mime-type type="application/x-kv-ico"><comment>KV ico document</comment><icon name="kv-lost"/><generic-icon name="kv-lost2"/><glob pattern="*.kvi"/></mime-type>
  <mime-type type="application/x-kv-svg"><comment>KV svg document</comment><icon name="kv-lost"/><generic-icon name="kv-lost2"/><glob pattern="*.kvs"/></mime-type>
  <mime-type type="application/x-kv-bare"><comment>KV bare app document</comment><icon name="kv-lost"/><generic-icon name="kv-lost2"/><glob pattern="*.kvn"/></mime-type>
  <mime-type type="application/x-kv-plain"><comment>KV plain</comment><icon name="kv-lost"/><generic-icon name="kv-lost2"/><glob pattern="*.kvp"/></mime-type>
  <mime-type type="application/x-kv-broken"><comment>KV broken</comment><icon name="kv-broken"/><glob pattern="*.kvb"/></mime-type>
</mime-info>
)");
        // The id serves as file name and as Name. An empty icon leaves out the whole Icon line,
        // which is how an application without an icon is made.
        auto app = [&](const std::string& id, const std::string& exec, const std::string& icon, const std::string& type) {
            PutText(data + "/applications/" + id, "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec +
                                                      "\n" + (icon.empty() ? "" : "Icon=" + icon + "\n") +
                                                      "MimeType=" + type + ";\n");
        };
        // The commands differ on purpose: a bare name, a quoted path with a blank in it, an option
        // before the file code and no file code at all. The icons come by theme name, by host path
        // or not at all.
        app("kvview.desktop", "kvview %f", "kv-app", "application/x-kv-app;application/x-kv-doc");
        app("kvico.desktop", "\"/opt/kv tools/kvico\" %U", root + "/files/app.ico", "application/x-kv-ico");
        app("kvsvg.desktop", "kvsvg --open %F", root + "/files/app.svg", "application/x-kv-svg");
        app("kvbare.desktop", "kvbare", "", "application/x-kv-bare");
        app("kvfiles.desktop", "kvfiles %U", "kv-folder", "inode/directory");
        // The generic, plain and broken types get no default here, so nothing but their own icon
        // can be drawn for them.
        PutText(root + "/config/mimeapps.list", "[Default Applications]\n"
                                                "application/x-kv-app=kvview.desktop\n"
                                                "application/x-kv-doc=kvview.desktop\n"
                                                "application/x-kv-ico=kvico.desktop\n"
                                                "application/x-kv-svg=kvsvg.desktop\n"
                                                "application/x-kv-bare=kvbare.desktop\n"
                                                "inode/directory=kvfiles.desktop\n");
        const std::string theme = data + "/icons/hicolor";
        PutText(theme + "/index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,32x32/apps,16x16/mimetypes,32x32/mimetypes\n\n"
                                        "[16x16/apps]\nSize=16\nType=Fixed\n\n[32x32/apps]\nSize=32\nType=Fixed\n\n"
                                        "[16x16/mimetypes]\nSize=16\nType=Fixed\n\n[32x32/mimetypes]\nSize=32\nType=Fixed\n");
        // Each pair holds the 16-pixel colour first and the 32-pixel one second, the order in
        // which the loop below writes them.
        const std::pair<const char*, std::pair<QColor, QColor>> icons[] = {
            {"mimetypes/kv-doc", {kDoc16, kDoc32}},
            {"mimetypes/kv-generic", {kGeneric16, kGeneric32}},
            {"apps/kv-app", {kApp16, kApp32}},
            {"mimetypes/application-x-executable", {kExe16, kExe32}},
            {"mimetypes/inode-directory", {kFolder16, kFolder32}},
            {"apps/kv-folder", {kFolder16, kFolder32}},
        };
        for (const auto& [name, colours] : icons) {
            PutPng(theme + "/16x16/" + name + ".png", IconPicture(16, colours.first));
            PutPng(theme + "/32x32/" + name + ".png", IconPicture(32, colours.second));
        }
        // Both sizes are spoilt, so that the other size cannot stand in for the one that fails to
        // load.
        PutText(theme + "/32x32/mimetypes/kv-broken.png", "not a picture");
        PutText(theme + "/16x16/mimetypes/kv-broken.png", "not a picture");
        // The 32-pixel image first: the 16-pixel one is taken for being nearer, not for its place.
        PutFile(root + "/files/app.ico", JoinIcos({IcoBytes(IconPicture(32, kIco32)), IcoBytes(IconPicture(16, kIco16))}));
        PutFile(root + "/files/one.ico", IcoBytes(IconPicture(16, kIco16)));
        PutText(root + "/files/app.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48">)"
                                         R"(<rect x="0" y="0" width="48" height="48" fill="#ff00ff"/></svg>)");
        fs::create_directories(root + "/files/folder");
        fs::create_directories(root + "/sys");
        fs::create_directories(root + "/mimeshare");
        // The link shows the system's MIME types through a data folder of its own, without the
        // system's applications and icons beside them. The error code keeps a link left by an
        // unfinished run from throwing.
        std::error_code ec;
        fs::create_directory_symlink("/usr/share/mime", root + "/mimeshare/mime", ec);
        PutText(root + "/ready", "");
    }

    void SetUp() override
    {
        const std::pair<const char*, std::string> desk[] = {
            {"XDG_DATA_HOME", root + "/data"},       {"XDG_DATA_DIRS", root + "/sys:" + root + "/mimeshare"},
            {"XDG_CONFIG_HOME", root + "/config"},   {"XDG_CONFIG_DIRS", root + "/sysconfig"},
            {"XDG_CURRENT_DESKTOP", "KvTest"}};
        for (const auto& [var, value] : desk) {
            // The old value is kept as an optional, since a variable that was not set has to be
            // unset again and not merely emptied.
            saved_.emplace_back(var, platform::host::GetEnv(var));
            platform::host::SetEnv(var, value);
        }
        // Qt looks at the MIME folders again only a few seconds after it last did: a test of
        // another desktop just before this one leaves its folders in use for that long. The
        // test waits until the database knows this desktop's types.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!QMimeDatabase().mimeTypeForName(QStringLiteral("application/x-kv-doc")).isValid() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The loop above also ends after 30 seconds without success, so the condition is asked
        // once more and the test stops here instead of failing later on wrong icons.
        ASSERT_TRUE(QMimeDatabase().mimeTypeForName(QStringLiteral("application/x-kv-doc")).isValid());
        // The tile and source caches outlive a test. Without this the counts and the order checked
        // in the tests would include entries of an earlier one.
        ClearIconCache();
        // The size 5 x 7 is unlike any icon's, so the tests can see that drawing sets the box to
        // 32 x 32 while its place at 40, 30 stays.
        box.Move(40, 30, 5, 7);
    }
    void TearDown() override
    {
        ClearIconCache();
        // The next suite finds the desktop it had.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) platform::host::SetEnv(it->first, *it->second);
            else platform::host::UnsetEnv(it->first);
        }
    }

    // A Windows path of the fixture's files folder.
    static std::string Win(const std::string& name) { return platform::WinPath(root + "/files/" + name); }

    // Saves what the box shows under the test run's form-shots/, for a person to look at.
    void Shot(const std::string& name) { SaveFormShot(box.Image().scaled(128, 128), "icon-" + name); }

    // Drops the alpha byte, so that pixels compare by colour alone.
    QRgb At(int x, int y) { return box.Image().pixel(x, y) & 0xFFFFFF; }

    PictureBox box;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::string IconDesk::root;

QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }
// Takes a colour as the box and the drawing calls do, with red in the lowest byte, and resolves
// system colours first. 0x0000FF is red and comes out as 0xFF0000, the order in which At gives a
// pixel.
QRgb Rgb(int32_t colorValue)
{
    const uint32_t c = platform::ResolveColor(colorValue);
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)) & 0xFFFFFF;
}

// The handle is the address of the DIB's memory, which begins with its header. The reference lives
// only as long as the DIB.
const BitmapInfoHeader& Header(DibHandle dib) { return *reinterpret_cast<const BitmapInfoHeader*>(dib); }

} // namespace

// ---------------------------------------------------------------- parsing

TEST(IconText, IndexAfterTheLastCommaOfOneToFiveDigits)
{
    // The file part is cut at the last comma only when one to five digits, with or without a
    // minus, fill the rest: "a,b,12" gives "a,b" and 12. Otherwise the whole text is the file and
    // the index is 0. "%1" stands for the file passed in.
    const struct {
        const char* text;
        const char* file;
        int32_t index;
    } cases[] = {
        {"x.exe,1", "x.exe", 1},
        {"lib.dll,-103", "lib.dll", -103},
        {"a,b,12", "a,b", 12},
        {"x.ico,123456", "x.ico,123456", 0},
        {"x.ico,12345", "x.ico", 12345},
        {"x.ico,-12345", "x.ico", -12345},
        {"x.ico,-123456", "x.ico,-123456", 0},
        {"x.ico,1a", "x.ico,1a", 0},
        {"x.ico,", "x.ico,", 0},
        {"image-png", "image-png", 0},
        {"a,1", "a,1", 0}, // shorter than 4: no index
        {"%1", "D:\\dir\\self.ico", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        // Neither value is an expected result, so a case passes only if the call sets both
        // outputs, also where no index is found.
        std::string file = "old";
        int32_t index = 77;
        ParseIconText(c.text, "D:\\dir\\self.ico", file, index);
        EXPECT_EQ(file, c.file) << c.text;
        EXPECT_EQ(index, c.index) << c.text;
    }
}

TEST(IconCommand, ProgramOfTheCommandWithoutItsFileArguments)
{
    // A result of 1 means that a program was found. 0 means that the command was only "%1", which
    // gives the file itself, or empty, which gives shell32.dll. The index comes out as 0 in every
    // case.
    const struct {
        const char* command;
        int32_t kind;
        const char* file;
    } cases[] = {
        {"\"C:\\p q\\a.exe\" \"%1\"", 1, "C:\\p q\\a.exe"},
        {"a.exe %1 %2", 1, "a.exe"},
        {"a.exe %*", 1, "a.exe"},
        {"  a.exe   %1  ", 1, "a.exe"},
        {"%1", 0, "D:\\f.txt"},
        {" %1 ", 0, "D:\\f.txt"},
        {"", 0, "shell32.dll"},
        {"viewer %f", 1, "viewer"},
        {"viewer --new %F", 1, "viewer --new"},
        {"viewer %u %U %i %c %k", 1, "viewer"},
        {"viewer %d %D %n %N %v %m", 1, "viewer"},
        {"viewer %x", 1, "viewer %x"},       // no such code: the text stays
        {"viewer%f", 1, "viewer%f"},         // a code not standing alone
        {"\"/opt/my app/v\" %U", 1, "/opt/my app/v"},
        {"\"\" %1", 1, "\"\""},              // the second quote too early: the text as it is
        {"\"a\"", 1, "a"},
    };
    for (const auto& c : cases) {
        std::string file;
        int32_t index = 9;
        EXPECT_EQ(ParseIconCommand(c.command, "D:\\f.txt", file, index), c.kind) << c.command;
        EXPECT_EQ(file, c.file) << c.command;
        EXPECT_EQ(index, 0) << c.command;
    }
}

// ---------------------------------------------------------------- file types

TEST_F(IconDesk, FileTypeFromTheExtensionOnly)
{
    // The files named on D: are not created, so the answer can only come from the name. The
    // extension is looked for in the last part of the path: the dot in the folder name of
    // "D:\\x.kvd\\noext" does not count.
    const struct {
        std::string path;
        const char* command;
        const char* iconFile;
        const char* typeName;
    } cases[] = {
        {"D:\\x\\a.kvd", "kvview %f", "kv-doc", "KV document"},
        {"D:\\x\\a.KVD", "kvview %f", "kv-doc", "KV document"},
        {"D:\\x\\a.kvg", "", "kv-generic", "KV generic"},            // the generic icon
        {"D:\\x\\a.kva", "kvview %f", "", "KV app document"},        // no icon the theme has
        {"D:\\x\\a.kvi", "\"/opt/kv tools/kvico\" %U", "", "KV ico document"},
        {"D:\\x\\a.kvp", "", "", "KV plain"},
        {"D:\\x\\noext", "", "", ""},
        {"D:\\x.kvd\\noext", "", "", ""},
        {"D:\\x\\a.nosuchtype", "", "", ""},
        {Win("folder"), "kvfiles %U", "inode-directory", ""},
    };
    for (const auto& c : cases) {
        std::string iconFile = "old", typeName = "old";
        int32_t index = 5;
        EXPECT_EQ(GetFileTypeInfo(c.path, iconFile, index, typeName), c.command) << c.path;
        EXPECT_EQ(iconFile, c.iconFile) << c.path;
        EXPECT_EQ(index, 0) << c.path;
        // The folder's description comes from the system's MIME database, whose wording the test
        // does not fix, so there it only has to be non-empty.
        if (*c.typeName) EXPECT_EQ(typeName, c.typeName) << c.path;
        else if (!c.path.ends_with("folder")) EXPECT_EQ(typeName, "") << c.path;
        else EXPECT_FALSE(typeName.empty()) << "a folder has its type's description";
    }
}

// ---------------------------------------------------------------- list tiles

TEST_F(IconDesk, TypeIconDrawnOnTheBackColourAt32)
{
    // The box is red and the colour passed is green, so the corner tells which of the two was used
    // to fill the tile.
    box.SetBackColor(0x0000FF);
    const int32_t back = 0x00FF00;
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvd", box, back, true), 0);
    Shot("type-icon");
    EXPECT_EQ(box.Left(), 40);
    EXPECT_EQ(box.Top(), 30);
    EXPECT_EQ(box.Width(), 32);
    EXPECT_EQ(box.Height(), 32);
    EXPECT_EQ(At(0, 0), Rgb(back)) << "transparent corner shows the back colour";
    EXPECT_EQ(At(31, 31), Rgb(back));
    EXPECT_EQ(At(16, 16), Rgb(kDoc32));
    EXPECT_EQ(At(4, 0), Rgb(kDoc32));
    ASSERT_EQ(iconread_test::Tiles().size(), 1u);
    // The key names the picture and not the file it was drawn for: kind 0 is an icon of the type
    // itself, found by its theme name. This lets files of one type share a tile.
    const auto key = iconread_test::Tiles()[0];
    EXPECT_EQ(key.kind, 0);
    EXPECT_EQ(key.iconFile, "kv-doc");
    EXPECT_EQ(key.iconIndex, 0);
    EXPECT_EQ(key.backColor, back);
}

TEST_F(IconDesk, SystemBackColourFillsTheCorners)
{
    // The high bit marks a system colour and the low byte is its index. The expected pixel goes
    // through ResolveColor too, so the test holds with whatever colours the system has.
    const int32_t selection = static_cast<int32_t>(0x8000000Du);
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvg", box, selection, true), 0);
    Shot("generic-selected");
    EXPECT_EQ(At(1, 1), Rgb(selection));
    EXPECT_EQ(At(16, 16), Rgb(kGeneric32));
}

TEST_F(IconDesk, OnlyADefaultApplicationDrawsThePageWithItsSmallIcon)
{
    const int32_t back = 0xFFFFFF;
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kva", box, back, true), 0);
    Shot("page-theme-app");
    // The 16-pixel icon sits in the middle of the 32-pixel page, at (32 - 16) / 2 = 8, and covers
    // 8 to 23 both ways. So (8, 8) falls in its transparent corner, (12, 8) is its first opaque
    // pixel in that row, and 7 and 24 lie outside it.
    const QImage page = WhiteFileIconPicture();
    EXPECT_EQ(At(0, 0), Rgb(back)) << "the key colour around the page is transparent";
    EXPECT_EQ(At(6, 3), page.pixel(6, 3) & 0xFFFFFF) << "the page";
    EXPECT_EQ(At(6, 3), 0xFFFFFFu);
    EXPECT_EQ(At(5, 20), page.pixel(5, 20) & 0xFFFFFF) << "the page's edge";
    EXPECT_EQ(At(16, 16), Rgb(kApp16)) << "the application's 16-pixel icon in the middle";
    EXPECT_EQ(At(12, 8), Rgb(kApp16));
    EXPECT_EQ(At(8, 8), 0xFFFFFFu) << "its transparent corner shows the page";
    EXPECT_EQ(At(7, 16), 0xFFFFFFu) << "left of the icon";
    EXPECT_EQ(At(24, 16), 0xFFFFFFu) << "right of the icon";
    ASSERT_EQ(iconread_test::Tiles().size(), 1u);
    // Kind 1 is the page with an application's icon. Its key holds the program from the command,
    // not the icon name "kv-app".
    EXPECT_EQ(iconread_test::Tiles()[0].kind, 1);
    EXPECT_EQ(iconread_test::Tiles()[0].iconFile, "kvview");
}

TEST_F(IconDesk, ApplicationIconFilesByHostPath)
{
    // An ICO of two images gives the one nearest 16 pixels; an SVG is drawn at 16.
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvi", box, 0xFFFFFF, true), 0);
    Shot("page-ico-app");
    EXPECT_EQ(At(16, 16), Rgb(kIco16));
    // The kvico command has its quotes and file code taken off before it becomes the key.
    EXPECT_EQ(iconread_test::Tiles()[0].iconFile, "/opt/kv tools/kvico");
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvs", box, 0xFFFFFF, true), 0);
    Shot("page-svg-app");
    EXPECT_EQ(At(16, 16), Rgb(kSvg));
    // The SVG fills its whole square, so the first and last pixels, 8 and 23, show its colour
    // where the theme icons would show the page.
    EXPECT_EQ(At(8, 8), Rgb(kSvg));
    EXPECT_EQ(At(23, 23), Rgb(kSvg));
    EXPECT_EQ(At(24, 16), 0xFFFFFFu);
}

TEST_F(IconDesk, ApplicationWithoutIconShowsTheGenericProgramOnThePage)
{
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvn", box, 0xFFFFFF, true), 0);
    Shot("page-bare-app");
    // kvbare.desktop has no Icon line, so the theme's icon for executables is used, at 16 pixels
    // because it goes on the page.
    EXPECT_EQ(At(16, 16), Rgb(kExe16));
}

TEST_F(IconDesk, MissingProgramShowsTheGenericProgramUncached)
{
    const int32_t back = 0x102030;
    // The last argument says whether the file exists. With false the program gets the key
    // shell32.dll with index 2 and the 32-pixel picture; the tile is cached, but the path is not
    // remembered as a source.
    ASSERT_EQ(DrawListFileIcon("D:\\gone\\x.EXE", box, back, false), 0);
    Shot("missing-exe");
    EXPECT_EQ(At(16, 16), Rgb(kExe32));
    EXPECT_EQ(At(0, 0), Rgb(back));
    EXPECT_TRUE(iconread_test::SourcePaths().empty());
    ASSERT_EQ(iconread_test::Tiles().size(), 1u);
    EXPECT_EQ(iconread_test::Tiles()[0].iconFile, "shell32.dll");
    EXPECT_EQ(iconread_test::Tiles()[0].iconIndex, 2);
    // A program that is there takes its own type's icon, and its source is kept.
    ASSERT_EQ(DrawListFileIcon("D:\\gone\\x.EXE", box, back, true), 0);
    EXPECT_EQ(iconread_test::SourcePaths(), std::vector<std::string>{"D:\\gone\\x.EXE"});
}

TEST_F(IconDesk, NameWithoutExtensionDrawsTheGenericDocument)
{
    const int32_t back = 0xFFFFFF;
    ASSERT_EQ(DrawListFileIcon("D:\\x\\README", box, back, true), 0);
    Shot("generic-document");
    // A copy, as the box is drawn to again below and the two pictures are then compared as a
    // whole.
    const QImage noExt = box.Image();
    EXPECT_EQ(iconread_test::Tiles()[0].iconFile, "shell32.dll");
    EXPECT_EQ(iconread_test::Tiles()[0].iconIndex, 0);
    // The theme has no "text-x-generic": our own page with lines, on the back colour.
    EXPECT_EQ(At(0, 0), Rgb(back));
    EXPECT_EQ(At(16, 4), 0xFFFFFFu);
    EXPECT_NE(At(15, 11), 0xFFFFFFu) << "a line of text";
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvp", box, back, true), 0);
    EXPECT_EQ(box.Image(), noExt) << "a type with neither icon nor program looks the same";
}

TEST_F(IconDesk, IconThatCannotBeDrawnFails)
{
    const int32_t back = 0x00FFFF;
    // The theme finds this icon by name but cannot load it. The call gives -1, leaves the box
    // filled with the back colour and stores no tile, so a failed picture is never served from the
    // cache.
    EXPECT_EQ(DrawListFileIcon("D:\\x\\a.kvb", box, back, true), -1);
    EXPECT_EQ(At(16, 16), Rgb(back)) << "the box shows its back colour";
    EXPECT_TRUE(iconread_test::Tiles().empty());
    EXPECT_EQ(DrawFileIcon("D:\\x\\a.kvb", box), -1);
}

TEST_F(IconDesk, FolderTakesTheDirectoryIcon)
{
    ASSERT_EQ(DrawListFileIcon(Win("folder"), box, 0xFFFFFF, true), 0);
    EXPECT_EQ(At(16, 16), Rgb(kFolder32));
}

// ---------------------------------------------------------------- caches

TEST_F(IconDesk, TileCachedPerKindFileIndexAndBackColour)
{
    const int32_t plain = 0xFFFFFF, selected = static_cast<int32_t>(0x8000000Du);
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvd", box, plain, true), 0);
    ASSERT_EQ(DrawListFileIcon("D:\\x\\b.kvd", box, plain, true), 0); // same tile, from the cache
    ASSERT_EQ(iconread_test::Tiles().size(), 1u);
    ASSERT_EQ(DrawListFileIcon("D:\\x\\b.kvd", box, selected, true), 0);
    ASSERT_EQ(iconread_test::Tiles().size(), 2u) << "the selected look is a tile of its own";
    // Tiles lists the newest first, so the selected look stands at 0 and the plain one moves to 1.
    EXPECT_EQ(iconread_test::Tiles()[0].backColor, selected);
    EXPECT_EQ(At(0, 0), Rgb(selected));
    ASSERT_EQ(DrawListFileIcon("D:\\x\\c.kvd", box, plain, true), 0);
    EXPECT_EQ(At(0, 0), Rgb(plain)) << "a cached tile is drawn with its own back colour";
    EXPECT_EQ(At(16, 16), Rgb(kDoc32));
    // Newest first as well, with one entry for each path: b.kvd was drawn twice, in two colours,
    // and still appears once.
    const std::vector<std::string> paths{"D:\\x\\c.kvd", "D:\\x\\b.kvd", "D:\\x\\a.kvd"};
    EXPECT_EQ(iconread_test::SourcePaths(), paths);

    // Hits move nothing.
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvd", box, selected, true), 0);
    EXPECT_EQ(iconread_test::SourcePaths(), paths);
    ASSERT_EQ(iconread_test::Tiles().size(), 2u);
    EXPECT_EQ(iconread_test::Tiles()[0].backColor, selected);
    EXPECT_EQ(iconread_test::Tiles()[1].backColor, plain);
}

TEST_F(IconDesk, TheHundredAndFirstTileFreesTheOldest)
{
    // The counter runs on through the whole process, so only the difference from here can be
    // checked.
    const int64_t freed = iconread_test::FreedTiles();
    // 101 back colours give 101 different keys for one icon. The last of them goes past the limit
    // of 100 and pushes out colour 0.
    for (int32_t i = 0; i <= 100; ++i) ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvd", box, i, true), 0);
    const auto tiles = iconread_test::Tiles();
    ASSERT_EQ(tiles.size(), 100u);
    EXPECT_EQ(iconread_test::FreedTiles(), freed + 1);
    EXPECT_EQ(tiles.front().backColor, 100);
    EXPECT_EQ(tiles.back().backColor, 1) << "back colour 0 was the oldest";
    // Colour 0 is no longer cached and is drawn anew, which pushes out colour 1, the second tile
    // freed.
    ASSERT_EQ(DrawListFileIcon("D:\\x\\a.kvd", box, 0, true), 0);
    EXPECT_EQ(At(0, 0), 0u);

    ClearIconCache();
    EXPECT_TRUE(iconread_test::Tiles().empty());
    EXPECT_TRUE(iconread_test::SourcePaths().empty());
    // Two tiles were pushed out and the clearing frees the 100 that were left: 2 + 100 = 102.
    EXPECT_EQ(iconread_test::FreedTiles(), freed + 102);
}

TEST_F(IconDesk, SourceCacheForgetsItsOldestPath)
{
    // All the files share one type and back colour, so 101 sources lead to a single tile. This
    // shows that the two caches are limited apart from each other: f0 is forgotten and the tile
    // stays.
    for (int i = 0; i <= 100; ++i)
        ASSERT_EQ(DrawListFileIcon("D:\\x\\f" + std::to_string(i) + ".kvd", box, 0xFFFFFF, true), 0);
    const auto paths = iconread_test::SourcePaths();
    ASSERT_EQ(paths.size(), 100u);
    EXPECT_EQ(paths.front(), "D:\\x\\f100.kvd");
    EXPECT_EQ(paths.back(), "D:\\x\\f1.kvd");
    EXPECT_EQ(iconread_test::Tiles().size(), 1u);
}

// ---------------------------------------------------------------- plain icons

TEST_F(IconDesk, FileIconWithoutBackColourOrTileCache)
{
    box.SetBackColor(0x0000FF);
    ASSERT_EQ(DrawFileIcon("D:\\x\\a.kvd", box), 0);
    Shot("file-icon");
    EXPECT_EQ(box.Width(), 32);
    EXPECT_EQ(box.Height(), 32);
    EXPECT_EQ(At(0, 0), Rgb(0x0000FF)) << "the box's own background";
    EXPECT_EQ(At(16, 16), Rgb(kDoc32));
    EXPECT_EQ(box.Picture().size(), QSize(32, 32)) << "the drawn icon is the box's picture";
    ASSERT_EQ(DrawFileIcon("D:\\x\\a.kva", box), 0);
    Shot("file-page");
    EXPECT_EQ(At(16, 16), Rgb(kApp16));
    EXPECT_EQ(At(6, 3), 0xFFFFFFu);
    EXPECT_TRUE(iconread_test::Tiles().empty());
    // The sources are remembered by this call too, though it neither reads nor stores tiles.
    EXPECT_EQ(iconread_test::SourcePaths().size(), 2u);
}

// ---------------------------------------------------------------- drive icons

TEST(MaskedDib, MixesOpaquePixelsBitwiseAndLeavesTransparentOnes)
{
    // Image 0xF0 everywhere; mask opaque (black) on the left half, transparent on the right.
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(qRgb(0xF0, 0xF0, 0xF0));
    QImage mask(4, 2, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) mask.setPixel(x, y, qRgb(0, 0, 0));
    // The picture is made with 24 bits and the mask with 1 bit per pixel, the pair that
    // DrawMaskedDib takes. OwnedDib holds both handles to the end of the test.
    OwnedDib image{BitmapToDib(img, 4, 2, 24)}, maskDib{BitmapToDib(mask, 4, 2, 1)};
    ASSERT_TRUE(image.h && maskDib.h);

    // The grey level is 255 * (100 - percent) / 100, rounded. Target bits under the grey's ones
    // stay and the image gives the rest: at 50 the grey is 0x80, so (0x12 & 0x80) | (0xF0 & 0x7F)
    // = 0x70. At 70 the grey is 76 and the result is 0xB0.
    const struct {
        int32_t percent;
        uint32_t expected;
    } cases[] = {{50, 0x70}, {100, 0xF0}, {0, 0x12}, {70, (0x12 & 76) | (0xF0 & ~76 & 0xFF)}};
    for (const auto& c : cases) {
        QImage target(6, 4, QImage::Format_RGB32);
        target.fill(qRgb(0x12, 0x12, 0x12));
        // Drawn at (1, 1), the 4 x 2 picture covers columns 1 to 4 and rows 1 and 2. Its opaque
        // half is columns 1 and 2, so (3, 1) is inside but transparent and (0, 0) is outside.
        ASSERT_EQ(DrawMaskedDib(target, 1, 1, image.h, maskDib.h, c.percent), 1);
        EXPECT_EQ(target.pixel(1, 1) & 0xFF, c.expected) << c.percent;
        EXPECT_EQ(qRed(target.pixel(2, 2)), static_cast<int>(c.expected)) << c.percent;
        EXPECT_EQ(target.pixel(3, 1) & 0xFFFFFF, 0x121212u) << "transparent at " << c.percent;
        EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0x121212u) << "outside at " << c.percent;
    }
}

TEST(MaskedDib, GreyLevelHalvesToEven)
{
    // Target white, image black, everything opaque: each channel shows the grey level.
    QImage black(1, 1, QImage::Format_RGB32);
    black.fill(Qt::black);
    OwnedDib image{BitmapToDib(black, 1, 1, 24)}, mask{BitmapToDib(black, 1, 1, 1)};
    // The exact levels at 50, 70 and 90 are 127.5, 76.5 and 25.5. Each goes to the even neighbour:
    // 128, 76 and 26. Rounding halves up would give 77 at 70.
    const std::pair<int32_t, int> cases[] = {{0, 255}, {50, 128}, {70, 76}, {90, 26}, {100, 0}};
    for (const auto& [percent, grey] : cases) {
        QImage target(1, 1, QImage::Format_RGB32);
        target.fill(Qt::white);
        ASSERT_EQ(DrawMaskedDib(target, 0, 0, image.h, mask.h, percent), 1);
        EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, qRgb(grey, grey, grey) & 0xFFFFFFu) << percent;
    }
}

TEST(MaskedDib, ClipsAndRefusesMissingPictures)
{
    QImage px(2, 2, QImage::Format_RGB32);
    px.fill(Qt::black);
    OwnedDib image{BitmapToDib(px, 2, 2, 24)}, mask{BitmapToDib(px, 2, 2, 1)}, small{BitmapToDib(px, 1, 1, 1)};
    QImage target(2, 2, QImage::Format_RGB32);
    target.fill(Qt::white);
    EXPECT_EQ(DrawMaskedDib(target, 0, 0, 0, mask.h, 100), 0);
    EXPECT_EQ(DrawMaskedDib(target, 0, 0, image.h, 0, 100), 0);
    // The mask must have the size of the picture; a 1 x 1 mask for a 2 x 2 picture gives 0, like a
    // missing handle, and the target stays as it was.
    EXPECT_EQ(DrawMaskedDib(target, 0, 0, image.h, small.h, 100), 0);
    EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    // Column 1 and row -1 leave only the picture's lower left pixel inside the target, at (1, 0).
    // Clipping still counts as success.
    EXPECT_EQ(DrawMaskedDib(target, 1, -1, image.h, mask.h, 100), 1);
    EXPECT_EQ(target.pixel(1, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(target.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(BitmapToDib, StatesTheImageSizeAndTakesTheNearerOfBlackAndWhite)
{
    QImage img(16, 16, QImage::Format_RGB32);
    // The line between black and white lies at half of 3 * 255, which is 382.5, so the two colours
    // used here stand on either side of it.
    img.fill(qRgb(128, 128, 127)); // sum 383: nearer white
    img.setPixel(0, 0, qRgb(128, 127, 127)); // sum 382: nearer black
    OwnedDib mono{BitmapToDib(img, 16, 16, 1)};
    ASSERT_TRUE(mono.h);
    const BitmapInfoHeader& h = Header(mono.h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 16);
    EXPECT_EQ(h.biHeight, 16);
    EXPECT_EQ(h.biBitCount, 1);
    // A row of 16 one-bit pixels takes 2 bytes and is padded to 4, so 16 rows make 64.
    EXPECT_EQ(h.biSizeImage, 64u);
    const auto* b = reinterpret_cast<const uint8_t*>(mono.h);
    // The two palette entries, black and then white, follow the 40-byte header, so the pixel rows
    // start at 48.
    EXPECT_EQ(std::vector<uint8_t>(b + 40, b + 48), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    const uint8_t* top = b + 48 + 15 * 4; // bottom-up rows
    // The leftmost pixel is the highest bit. Only it is black, so the first byte is 0x7F and the
    // second 0xFF.
    EXPECT_EQ(top[0], 0x7F);
    EXPECT_EQ(top[1], 0xFF);
    OwnedDib colour{BitmapToDib(img, 16, 16, 24)};
    ASSERT_TRUE(colour.h);
    // A 24-bit row takes 16 * 3 = 48 bytes, already a multiple of 4, and 16 rows make 768.
    EXPECT_EQ(Header(colour.h).biSizeImage, 768u);
    EXPECT_EQ(BitmapToDib(img, 16, 16, 8), 0u);
    EXPECT_EQ(BitmapToDib(img, 17, 16, 24), 0u) << "larger than the bitmap";
    EXPECT_EQ(BitmapToDib(QImage(), 1, 1, 24), 0u);
}

TEST_F(IconDesk, SmallIconPairOfAnIcoFile)
{
    OwnedDib image, mask;
    // The call hands back two new DIBs through the handles, and the OwnedDib objects hold them
    // from then on.
    ASSERT_EQ(ExtractSmallIconDib(image.h, mask.h, Win("one.ico"), 0), 1);
    const QImage pic = DibToPicture(image.h);
    const QImage msk = DibToPicture(mask.h);
    EXPECT_EQ(Header(image.h).biBitCount, 24);
    EXPECT_EQ(Header(mask.h).biBitCount, 1);
    EXPECT_EQ(Header(mask.h).biSizeImage, 64u);
    ASSERT_EQ(pic.size(), QSize(16, 16));
    EXPECT_EQ(pic.pixel(8, 8) & 0xFFFFFF, Rgb(kIco16));
    // The transparent corner has to be black in the picture and white in the mask. The mask is
    // what tells it apart from a black pixel that belongs to the icon.
    EXPECT_EQ(pic.pixel(0, 0) & 0xFFFFFF, 0u) << "the icon on black";
    EXPECT_EQ(msk.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu) << "transparent corner";
    EXPECT_EQ(msk.pixel(15, 15) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(msk.pixel(8, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(msk.pixel(4, 0) & 0xFFFFFF, 0u);

    // Drawn back through its mask over a grey target: the icon with the grey in its corners.
    QImage target(20, 20, QImage::Format_RGB32);
    target.fill(qRgb(100, 100, 100));
    // With the picture at (2, 2), target pixel (2, 2) is its transparent corner and keeps the grey
    // 100, which is 0x64. Pixel (10, 10) is the picture's (8, 8) and takes the icon's colour.
    ASSERT_EQ(DrawMaskedDib(target, 2, 2, image.h, mask.h, 100), 1);
    SaveFormShot(target.scaled(160, 160), "icon-drive-masked");
    EXPECT_EQ(target.pixel(2, 2) & 0xFFFFFF, 0x646464u);
    EXPECT_EQ(target.pixel(10, 10) & 0xFFFFFF, Rgb(kIco16));

    // The nearer of two images; a theme name; the generic program.
    OwnedDib i2, m2;
    ASSERT_EQ(ExtractSmallIconDib(i2.h, m2.h, Win("app.ico"), 0), 1);
    EXPECT_EQ(DibToPicture(i2.h).pixel(8, 8) & 0xFFFFFF, Rgb(kIco16));
    OwnedDib i3, m3;
    ASSERT_EQ(ExtractSmallIconDib(i3.h, m3.h, "kv-app", 0), 1);
    EXPECT_EQ(DibToPicture(i3.h).pixel(8, 8) & 0xFFFFFF, Rgb(kApp16));
    OwnedDib i4, m4;
    // The name is matched whatever its case. Index 2 is the generic program here too, now from the
    // 16-pixel image.
    ASSERT_EQ(ExtractSmallIconDib(i4.h, m4.h, "SHELL32.DLL", 2), 1);
    EXPECT_EQ(DibToPicture(i4.h).pixel(8, 8) & 0xFFFFFF, Rgb(kExe16));
}

TEST_F(IconDesk, NoSmallIconLeavesNoDib)
{
    // A file with one picture has only index 0, so 1 and -1 fail alike, and so does a theme name
    // with index 1. Programs and libraries on D: give nothing, and of shell32.dll index 1 is not
    // served.
    const struct {
        std::string file;
        int32_t index;
    } cases[] = {
        {Win("missing.ico"), 0}, {Win("one.ico"), 1}, {Win("one.ico"), -1}, {"kv-missing-name", 0},
        {"kv-app", 1},           {"D:\\prog.exe", 0}, {"D:\\lib.dll", 0},   {"shell32.dll", 1},
        {Win("app.svg"), 1},     {"", 0},
    };
    for (const auto& c : cases) {
        // Plain handles are enough, since a call that fails must leave both at 0 and there is
        // nothing to free.
        DibHandle image = 0, mask = 0;
        EXPECT_EQ(ExtractSmallIconDib(image, mask, c.file, c.index), 0) << c.file << "," << c.index;
        EXPECT_EQ(image, 0u);
        EXPECT_EQ(mask, 0u);
    }
}

TEST_F(IconDesk, IconFilesThatAreNoRegularFilesFailAtOnce)
{
    // One reader for each kind of picture file, as the suffix may lead to different loading code.
    std::vector<kavrel_test::NonRegularReader> readers;
    for (const char* name : {"input.ico", "input.png", "input.svg"}) {
        const std::string at = root + "/files/" + name;
        readers.push_back({name,
                           [](const fs::path& input) {
                               DibHandle image = 0, mask = 0;
                               return ExtractSmallIconDib(image, mask, input.string(), 0) == 0 && !image && !mask;
                           },
                           [at] { return fs::path(at); }});
    }
    // The time limit matters as much as the result: opening or reading something that is not a
    // regular file can block for good.
    kavrel_test::ExpectEveryReaderFailsWithinASecond(readers);
}

TEST_F(IconDesk, PictureServicesInstallTheDriveIconRenderer)
{
    // The binding puts the renderer behind the volume code's own entry point, so the call below
    // shows that the hook reaches the same extraction as the direct call.
    BindPictureServices();
    OwnedDib image, mask;
    ASSERT_EQ(VolumeExtractSmallIconDib(image.h, mask.h, Win("one.ico"), 0), 1);
    EXPECT_EQ(DibToPicture(image.h).pixel(8, 8) & 0xFFFFFF, Rgb(kIco16));
    DibHandle none = 0, noMask = 0;
    EXPECT_EQ(VolumeExtractSmallIconDib(none, noMask, Win("one.ico"), 3), 0);
    // Both hooks are process-wide and are taken out again, so that a later test does not run with
    // them by accident.
    SetDriveIconRenderer(nullptr);
    SetPicServices(nullptr);
}

TEST(WhiteFileIcon, BlankPageOnTheKeyColour)
{
    const QImage page = WhiteFileIconPicture();
    ASSERT_EQ(page.size(), QSize(32, 32));
    // DrawListFileIcon treats this colour as transparent, so it may appear only outside the page.
    const QRgb key = qRgb(0, 0x80, 0x80) & 0xFFFFFF;
    EXPECT_EQ(page.pixel(0, 0) & 0xFFFFFF, key);
    EXPECT_EQ(page.pixel(31, 0) & 0xFFFFFF, key);
    EXPECT_EQ(page.pixel(25, 2) & 0xFFFFFF, key) << "beyond the folded corner";
    EXPECT_EQ(page.pixel(15, 15) & 0xFFFFFF, 0xFFFFFFu);
    // Every pixel is the key, the page white, or the outline and fold greys: no blended edges.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // The key is left out by colour, so a pixel blended from key and outline would not
            // match it and would stay as a coloured fringe around the page.
            const QRgb c = page.pixel(x, y) & 0xFFFFFF;
            EXPECT_TRUE(c == key || c == 0xFFFFFFu || c == 0x606060u || c == 0xC8C8C8u) << x << "," << y;
        }
}
