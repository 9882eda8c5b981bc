/*
 * Finds the icon that stands for a file and draws it into a picture box, and also cuts icons into
 * DIB pairs of image and mask. A path first becomes an icon source: a kind, an icon file or name,
 * and an index, taken from its MIME type's theme icon or else from the default application's
 * command. ExtractIcon then turns the source into an image, which is drawn on the box and, for
 * lists, kept as a tile. Sources, tiles, type facts and program icons are unlocked globals that
 * ClearIconCache empties together.
 */
#include "modIconRead.h"

#include "DesktopShell.h"
#include "Dib.h"
#include "DriveTable.h"
#include "FileTypeIcons.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "PictureSeams.h"
#include "modHiddenMaskBlt.h"
#include "modPicIO.h"
#include "modStdLib.h"
#include "modStrings.h"
#ifdef KAVREL_TEST_HOOKS
#include "PictureHooks.h"
#endif

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

namespace {

// Upper limit for the source list and for the tile list, each counted on its own.
constexpr int32_t kCacheSize = 100;
constexpr int32_t kTile = 32;
constexpr int32_t kSmall = 16;
// The key colour of the program's own pictures (blue 0x80, green 0x80, red 0).
constexpr int32_t kKeyColor = 0x808000;
constexpr const char* kShell32 = "shell32.dll";
constexpr int32_t kShellDocument = 0;
constexpr int32_t kShellProgram = 2;

// The answer found earlier for one path. Kind 1 means a program's small icon on the blank page;
// kind 0 means the icon itself at 32 x 32.
struct SourceEntry {
    int32_t kind;
    std::string path;
    std::string iconFile;
    int32_t iconIndex;
};

// A finished 32 x 32 drawing. The back colour belongs to the key because the icon is already
// blended into it. The entry owns its DIB but has no destructor, so FreeTile must run before an
// entry is dropped.
struct TileEntry {
    int32_t kind;
    std::string iconFile;
    int32_t iconIndex;
    int32_t backColor;
    DibHandle dib;
};

// Most recent first; a hit does not move an entry.
std::vector<SourceEntry> g_sources;
std::vector<TileEntry> g_tiles;
#ifdef KAVREL_TEST_HOOKS
// The test build counts the tiles freed (PictureHooks.h).
int64_t g_freedTiles = 0;
#endif
// The programs kind-1 sources name, each with its desktop entry's icon: a program's icon is
// the icon of the application that runs it.
std::map<std::string, std::string> g_programIcons;

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// unchanged.
std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only s is lowered, so tail has to be given in lower case. The length test keeps the subtraction
// from wrapping.
bool EndsWithNoCase(std::string_view s, std::string_view tail)
{
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

void FreeTile(TileEntry& t)
{
    if (!t.dib) return;
    // An exception is swallowed so that clearing a whole list carries on. The handle is zeroed
    // afterwards, which makes a second call do nothing.
    try {
        KAVREL(PicIO_DibFree)(t.dib);
    } catch (...) {
    }
    t.dib = 0;
#ifdef KAVREL_TEST_HOOKS
    ++g_freedTiles;
#endif
}

// ---------------------------------------------------------------- pictures

// Scales an icon into a size × size square, keeping its proportions, centred.
QImage FitIcon(const QImage& icon, int32_t size)
{
    if (icon.isNull()) return {};
    QImage src = icon.convertToFormat(QImage::Format_ARGB32);
    if (src.size() == QSize(size, size)) return src;
    // A 48 x 24 icon fitted to 32 becomes 32 x 16 and is drawn at (0, 8), with transparent bands
    // above and below.
    src = src.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage out(size, size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage((size - src.width()) / 2, (size - src.height()) / 2, src);
    return out;
}

// Our own generic document and program icons, for a theme without them; drawn on a 32-unit
// grid scaled to the size.
QImage BuiltInIcon(int32_t index, int32_t size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(QPen(QColor(80, 80, 80), 1.2));
    if (index == kShellProgram) {
        // A program window: title bar and body.
        p.setBrush(QColor(250, 250, 250));
        p.drawRoundedRect(QRectF(2.5, 4.5, 27, 23), 2, 2);
        p.setBrush(QColor(40, 90, 180));
        p.drawRect(QRectF(2.5, 4.5, 27, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(180, 190, 205));
        p.drawRect(QRectF(6, 14, 20, 2));
        p.drawRect(QRectF(6, 18, 14, 2));
        p.drawRect(QRectF(6, 22, 17, 2));
    } else {
        // A page with a folded corner and lines of text.
        QPainterPath page;
        page.moveTo(6.5, 1.5);
        page.lineTo(20.5, 1.5);
        page.lineTo(26.5, 7.5);
        page.lineTo(26.5, 30.5);
        page.lineTo(6.5, 30.5);
        page.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(page);
        QPainterPath fold;
        fold.moveTo(20.5, 1.5);
        fold.lineTo(20.5, 7.5);
        fold.lineTo(26.5, 7.5);
        fold.closeSubpath();
        p.setBrush(QColor(210, 210, 210));
        p.drawPath(fold);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 160, 175));
        for (int32_t y = 11; y <= 25; y += 4) p.drawRect(QRectF(9.5, y, y == 25 ? 9 : 14, 1.5));
    }
    return img;
}

// The theme's icon wins and the built-in drawing stands in for it. Any index but kShellProgram
// gives the document, so ExtractIcon lets only the two known indexes through.
QImage ShellIcon(int32_t index, int32_t size)
{
    const char* name = index == kShellProgram ? "application-x-executable" : "text-x-generic";
    QImage img = platform::ThemeIconImage(name, size);
    return img.isNull() ? BuiltInIcon(index, size) : img;
}

// The image of an ICO file nearest the size (a larger one when two are as near).
QImage NearestIcoImage(const QByteArray& bytes, int32_t size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "ico"); // the reader opens the buffer
    // A reader may report 0 images when it cannot tell the number; one read is still tried then.
    const int count = std::max(1, reader.imageCount());
    QImage best;
    int bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        const QImage img = reader.read();
        if (img.isNull()) continue;
        const int side = std::max(img.width(), img.height());
        const int distance = std::abs(side - size);
        // For a size of 32, images of 16 and 48 are both 16 away and the 48 wins, since shrinking
        // loses less than enlarging.
        if (best.isNull() || distance < bestDistance ||
            (distance == bestDistance && side > std::max(best.width(), best.height()))) {
            best = img;
            bestDistance = distance;
        }
    }
    return best;
}

QImage SvgImage(const QByteArray& bytes, int32_t size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "svg");
    // Drawn at the size itself, not scaled from its own size: the lines stay sharp.
    QSize own = reader.size();
    // A drawing of 64 x 32 asked for at 32 is rendered as 32 x 16; FitIcon centres it in the
    // square later.
    if (own.isValid() && !own.isEmpty()) reader.setScaledSize(own.scaled(size, size, Qt::KeepAspectRatio));
    else reader.setScaledSize(QSize(size, size));
    return reader.read();
}

// An icon file by its path: the icon at index 0 (a file holds one icon).
QImage IconOfFile(const std::string& hostPath, int32_t index, int32_t size)
{
    if (index != 0 || hostPath.empty()) return {};
    const std::string ext = Lower(PathExt(hostPath));
    QByteArray bytes;
    // The extension is tested before ReadIconFile, so a file of another type is not read at all.
    if ((ext != "ico" && ext != "png" && ext != "svg") || !platform::ReadIconFile(hostPath, bytes)) return {};
    if (ext == "ico") return NearestIcoImage(bytes, size);
    if (ext == "png") return QImage::fromData(bytes, "PNG");
    return SvgImage(bytes, size);
}

// A program is known by its exe extension or by an entry GetIconSource made for it; the second
// covers commands that have no extension.
bool IsProgram(const std::string& iconFile)
{
    return Lower(PathExt(iconFile)) == "exe" || g_programIcons.count(iconFile) > 0;
}

// One icon of an icon source at size × size (ARGB32); a null image when the source holds none.
QImage ExtractIcon(const std::string& iconFile, int32_t index, int32_t size, bool programs = true)
{
    // The cases run from special to general: the shell32 name, a recorded program, exe and dll
    // files, host paths, drive paths, and last a theme icon name. The order matters because a
    // recorded program may look like a path or a theme name.
    if (iconFile.empty()) return {};
    if (Lower(iconFile) == kShell32)
        return index == kShellDocument || index == kShellProgram ? ShellIcon(index, size) : QImage();
    // With programs false the table is skipped. A program "viewer" whose icon is also "viewer"
    // would otherwise call itself without end.
    const auto program = programs ? g_programIcons.find(iconFile) : g_programIcons.end();
    if (program != g_programIcons.end()) {
        // The entry names its icon by a theme name or a host path, often the program's own
        // name: that is looked up as an icon, never as a program again.
        if (index != 0 || program->second.empty()) return {};
        return ExtractIcon(program->second, 0, size, false);
    }
    const std::string ext = Lower(PathExt(iconFile));
    // No icon is read out of these files; for an exe, IconOrProgramIcon then supplies the generic
    // one.
    if (ext == "exe" || ext == "dll") return {};
    if (iconFile.front() == '/') return FitIcon(IconOfFile(iconFile, index, size), size);
    // A backslash anywhere or a colon as second character marks a drive path, which is translated
    // to a host path first.
    if (iconFile.find('\\') != std::string::npos || (iconFile.size() >= 2 && iconFile[1] == ':'))
        return FitIcon(IconOfFile(platform::HostPath(iconFile), index, size), size);
    // A theme name stands for a single icon, so only index 0 exists.
    if (index != 0) return {};
    return platform::ThemeIconImage(iconFile, size);
}

void DrawOver(QImage& canvas, int32_t x, int32_t y, const QImage& icon)
{
    QPainter p(&canvas);
    p.drawImage(x, y, icon);
}

// ---------------------------------------------------------------- drawing a source

// The icon of a source at a size; a program without one takes the generic program icon.
QImage IconOrProgramIcon(const std::string& iconFile, int32_t iconIndex, int32_t size)
{
    QImage icon = ExtractIcon(iconFile, iconIndex, size);
    if (icon.isNull() && IsProgram(iconFile)) icon = ShellIcon(kShellProgram, size);
    return icon;
}

// Draws the icon over what the box shows, which then becomes its picture; -1 without an icon.
int32_t PlaceIcon(PictureBox& box, int32_t x, int32_t y, const QImage& icon)
{
    if (icon.isNull()) return -1;
    DrawOver(box.Canvas(), x, y, icon);
    // The drawn image must become the box's picture because CacheIconTile makes its tile from
    // Picture().
    box.SetPicture(box.Image());
    return 0;
}

// The icon itself at 32 x 32.
int32_t DrawIcon32(const std::string& iconFile, int32_t iconIndex, PictureBox& box)
{
    // The previous picture is removed first; the new icon is blended over the canvas, and its
    // transparent parts would otherwise show the old one.
    box.SetPicture(QImage());
    return PlaceIcon(box, 0, 0, IconOrProgramIcon(iconFile, iconIndex, kTile));
}

// The blank page with the program's small icon in its middle; without the icon the page stays.
int32_t DrawPageIcon(const std::string& iconFile, int32_t iconIndex, PictureBox& box)
{
    box.SetPicture(QImage());
    const QImage page = MainWindow().picWhiteFileIcon().Image();
    ColorKeyBlt(box.Canvas(), 0, 0, kTile, kTile, page, 0, 0, kKeyColor, 100);
    box.update();
    // The offset 8 is (32 - 16) / 2. If there is no icon the result is -1 although the page has
    // been drawn, so DrawIconTile does not store that page as a tile.
    return PlaceIcon(box, 8, 8, IconOrProgramIcon(iconFile, iconIndex, kSmall));
}

int32_t DrawSource(int32_t kind, const std::string& iconFile, int32_t iconIndex, PictureBox& box)
{
    return kind == 1 ? DrawPageIcon(iconFile, iconIndex, box) : DrawIcon32(iconFile, iconIndex, box);
}

// ---------------------------------------------------------------- caches

int32_t FindIconSource(int32_t& kind, std::string& iconFile, int32_t& iconIndex, const std::string& path)
{
    // Paths are compared exactly, including case. On a miss the output arguments keep their
    // values.
    for (const SourceEntry& e : g_sources) {
        if (e.path != path) continue;
        kind = e.kind;
        iconFile = e.iconFile;
        iconIndex = e.iconIndex;
        return 0;
    }
    return -1;
}

void StoreIconSource(int32_t kind, const std::string& iconFile, int32_t iconIndex, const std::string& path)
{
    // The oldest entry makes room before the new one goes in front, so the list does not pass 100.
    // GetIconSource stores only after a miss, which keeps a path from being listed twice.
    if (static_cast<int32_t>(g_sources.size()) >= kCacheSize) g_sources.pop_back();
    g_sources.insert(g_sources.begin(), SourceEntry{kind, path, iconFile, iconIndex});
}

// The facts for one path: the type's icon text is already split into file and index here, with
// "%1" replaced by the path.
struct TypeFacts {
    std::string command;
    std::string iconFile;
    int32_t iconIndex = 0;
    std::string typeName;
    std::string appIcon; // the default application's own icon
};

// What a type says whatever the file: its default application's command and icon, its icon
// text and its name. Asking the desktop database costs milliseconds (every desktop entry and
// "mimeapps.list" read), so each type is asked once until `ClearIconCache`.
struct TypeLevelFacts {
    std::string command;
    std::string appIcon;
    std::string iconText;
    std::string typeName;
};
// References into this map stay valid while other types are added, so FactsOfType can return one;
// clearing the map ends them.
std::unordered_map<std::string, TypeLevelFacts> g_typeFacts;

const TypeLevelFacts& FactsOfType(const std::string& type)
{
    auto found = g_typeFacts.find(type);
    if (found != g_typeFacts.end()) return found->second;
    TypeLevelFacts t;
    if (auto app = platform::DefaultApplicationOfType(type)) {
        t.command = app->exec;
        t.appIcon = app->icon;
    }
    const platform::MimeIconNames names = platform::MimeTypeIconNames(type);
    // The type's own icon comes before its generic one. If the theme has neither, the text stays
    // empty and GetIconSource turns to the command instead.
    if (platform::HasThemeIcon(names.icon)) t.iconText = names.icon;
    else if (platform::HasThemeIcon(names.generic)) t.iconText = names.generic;
    t.typeName = platform::MimeTypeDescription(type);
    return g_typeFacts.emplace(type, std::move(t)).first->second;
}

TypeFacts ReadFileType(const std::string& path)
{
    TypeFacts f;
    std::string type;
    // Tested before the extension, so a directory named "photos.png" is still a directory.
    if (IsDirExist(path)) {
        type = "inode/directory";
    } else {
        // The extension alone names the type, as the name's last dot divides it.
        const std::string ext = PathExt(path);
        if (ext.empty()) return f;
        type = platform::MimeTypeOfName("x." + ext);
        if (type.empty()) return f;
    }
    const TypeLevelFacts& t = FactsOfType(type);
    f.command = t.command;
    f.appIcon = t.appIcon;
    if (!t.iconText.empty()) ParseIconText(t.iconText, path, f.iconFile, f.iconIndex);
    f.typeName = t.typeName;
    return f;
}

int32_t GetIconSource(std::string& iconFile, const std::string& path, int32_t& iconIndex)
{
    int32_t kind = 0;
    // A remembered answer is returned without looking at the file again, until it drops off the
    // list or ClearIconCache runs.
    if (FindIconSource(kind, iconFile, iconIndex, path) == 0) return kind;
    const TypeFacts f = ReadFileType(path);
    kind = 0;
    iconFile = f.iconFile;
    iconIndex = f.iconIndex;
    // The type's icon text has priority; only without one is the application's command parsed. An
    // empty command then ends at the generic document.
    if (iconFile.empty()) {
        kind = ParseIconCommand(f.command, path, iconFile, iconIndex);
        // Recorded here because ExtractIcon and IsProgram look the program up when the source is
        // drawn. The entry stays after its source has dropped off the list.
        if (kind == 1) g_programIcons[iconFile] = f.appIcon;
    }
    StoreIconSource(kind, iconFile, iconIndex, path);
    return kind;
}

int32_t DrawCachedIcon(PictureBox& box, int32_t kind, const std::string& iconFile, int32_t iconIndex,
                       int32_t BackColor)
{
    for (const TileEntry& t : g_tiles) {
        if (t.kind != kind || t.iconFile != iconFile || t.iconIndex != iconIndex || t.backColor != BackColor) continue;
        const QImage tile = DibToPicture(t.dib);
        // A tile that cannot be turned back into an image counts as a miss, and the icon is drawn
        // anew.
        if (tile.isNull()) continue;
        QPainter p(&box.Canvas());
        p.drawImage(0, 0, tile, 0, 0, kTile, kTile);
        p.end();
        box.update();
        return 0;
    }
    return -1;
}

void CacheIconTile(PictureBox& box, int32_t kind, const std::string& iconFile, int32_t iconIndex, int32_t BackColor)
{
    // The DIB made here passes to g_tiles. If none can be made, the icon is already in the box and
    // merely goes uncached.
    const DibHandle dib = PictureToDib(box.Picture());
    if (!dib) return;
    if (static_cast<int32_t>(g_tiles.size()) >= kCacheSize) {
        // Freed before pop_back, which would drop the handle without releasing it.
        FreeTile(g_tiles.back());
        g_tiles.pop_back();
    }
    g_tiles.insert(g_tiles.begin(), TileEntry{kind, iconFile, iconIndex, BackColor, dib});
}

// Tries the stored tile, then draws and stores. A failed drawing leaves the cache unchanged, so
// the next call tries again.
int32_t DrawIconTile(int32_t kind, const std::string& iconFile, int32_t iconIndex, int32_t BackColor, PictureBox& box)
{
    if (DrawCachedIcon(box, kind, iconFile, iconIndex, BackColor) == 0) return 0;
    if (DrawSource(kind, iconFile, iconIndex, box) != 0) return -1;
    CacheIconTile(box, kind, iconFile, iconIndex, BackColor);
    return 0;
}

void ResizeTo32(PictureBox& box) { box.Move(box.Left(), box.Top(), kTile, kTile); }

} // namespace

// ---------------------------------------------------------------- parsing

void ParseIconText(const std::string& iconText, const std::string& path, std::string& iconFile, int32_t& iconIndex)
{
    // Where no index is found at the end, the whole text is the icon file and the index is 0.
    iconFile = iconText;
    iconIndex = 0;
    // Texts this short are not searched for an index: "a,1" stays a name as a whole.
    if (iconText.size() < 4) {
        if (iconText == "%1") iconFile = path;
        return;
    }
    // ",#" … ",#####", then ",-#" … ",-#####": the first that ends the text.
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // For "icons.dll,-12" the first pass meets the comma with three characters behind it but
    // rejects "-12" as digits; the second accepts it and gives "icons.dll" and -12. At most five
    // digits are read, so the number fits in 32 bits.
    for (const bool negative : {false, true}) {
        for (size_t digits = 1; digits <= 5; ++digits) {
            const size_t k = digits + (negative ? 1 : 0); // characters after the comma
            // Keeps the unsigned subtraction below from wrapping when the text is too short for
            // this many digits.
            if (iconText.size() < k + 1) continue;
            const size_t comma = iconText.size() - k - 1;
            if (iconText[comma] != ',' || (negative && iconText[comma + 1] != '-')) continue;
            const std::string number = iconText.substr(comma + 1);
            if (!std::all_of(number.begin() + (negative ? 1 : 0), number.end(), isDigit)) continue;
            iconFile = iconText.substr(0, comma);
            iconIndex = static_cast<int32_t>(std::strtol(number.c_str(), nullptr, 10));
            return;
        }
    }
}

int32_t ParseIconCommand(const std::string& command, const std::string& path, std::string& iconFile,
                         int32_t& iconIndex)
{
    iconIndex = 0;
    // No command means no program to show, so the generic document is chosen as a plain icon of
    // kind 0.
    if (command.empty()) {
        iconFile = kShell32;
        return 0;
    }
    std::string text = command;
    if (text.front() == '"') {
        const size_t second = text.find('"', 1);
        // Takes what stands between the quotes and drops everything behind them, so a quoted
        // program path may contain blanks. An empty pair of quotes leaves the text as it is.
        if (second != std::string::npos && second >= 2) text = text.substr(1, second - 1);
    }
    text = std::string(TrimBlanks(text));
    // The file runs itself, so it is also its own icon source.
    if (text == "%1") {
        iconFile = path;
        return 0;
    }
    // The file arguments of a command, and the field codes of a desktop entry's Exec line.
    static constexpr std::string_view kArgs = "123456789*fFuUdDnNickvm";
    // Removes one trailing argument per turn: "view %f %k" becomes "view %f" and then "view".
    // Other options stay, so "view -n %U" yields "view -n", and that text is the key in
    // g_programIcons.
    while (text.size() >= 3 && text[text.size() - 3] == ' ' && text[text.size() - 2] == '%' &&
           kArgs.find(text.back()) != std::string_view::npos) {
        text.resize(text.size() - 3);
        text = std::string(TrimBlanks(text));
    }
    iconFile = text;
    return 1;
}

// ---------------------------------------------------------------- file icons

std::string GetFileTypeInfo(const std::string& path, std::string& iconFile, int32_t& iconIndex, std::string& typeName)
{
    iconFile.clear();
    iconIndex = 0;
    typeName.clear();
    try {
        // Goes past the list of sources, so asking for a type adds no entry there; the facts per
        // type are still shared.
        TypeFacts f = ReadFileType(path);
        iconFile = std::move(f.iconFile);
        iconIndex = f.iconIndex;
        typeName = std::move(f.typeName);
        return f.command;
    } catch (...) {
        // The outputs may be partly filled when an exception arrives, so they are emptied again
        // and the caller sees all or nothing.
        iconFile.clear();
        iconIndex = 0;
        typeName.clear();
        return {};
    }
}

int32_t DrawListFileIcon(const std::string& path, PictureBox& box, int32_t BackColor, bool ExistFlg)
{
    try {
        ResizeTo32(box);
        // Set before any drawing, because the icon is blended onto this colour and the tile is
        // stored under it.
        if (box.BackColor() != BackColor) box.SetBackColor(BackColor);
        int32_t kind = 0;
        std::string iconFile;
        int32_t iconIndex = 0;
        if (EndsWithNoCase(path, ".exe") && !ExistFlg) {
            // The program file is gone: the generic program icon, not remembered for the path.
            iconFile = kShell32;
            // Kind stays 0 and GetIconSource is not called. The tile stored for this source serves
            // every missing program on the same back colour.
            iconIndex = kShellProgram;
        } else {
            kind = GetIconSource(iconFile, path, iconIndex);
        }
        return DrawIconTile(kind, iconFile, iconIndex, BackColor, box);
    } catch (...) {
        return -1;
    }
}

int32_t DrawFileIcon(const std::string& path, PictureBox& box)
{
    try {
        ResizeTo32(box);
        std::string iconFile;
        int32_t iconIndex = 0;
        // Shares the remembered sources with DrawListFileIcon but neither reads nor writes tiles,
        // and it leaves the box's back colour alone.
        const int32_t kind = GetIconSource(iconFile, path, iconIndex);
        return DrawSource(kind, iconFile, iconIndex, box) == 0 ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

void ClearIconCache()
{
    // The handles are released before the entries go. Sources and program icons have to be cleared
    // together, since a remembered kind-1 source relies on its program's entry.
    for (TileEntry& t : g_tiles) FreeTile(t);
    g_tiles.clear();
    g_sources.clear();
    g_programIcons.clear();
    g_typeFacts.clear();
}

// ---------------------------------------------------------------- drive icons

int32_t DrawMaskedDib(QImage& target, int32_t x, int32_t y, DibHandle imageDib, DibHandle maskDib, int32_t percent)
{
    try {
        // Success is 1 and failure 0 here, unlike the 0 and -1 of the functions that draw file
        // icons.
        if (!imageDib || !maskDib || target.isNull()) return 0;
        int32_t width = 0, height = 0, bits = 0;
        GetDibInfo(imageDib, width, height, bits);
        const QImage image = DibToPicture(imageDib);
        const QImage mask = DibToPicture(maskDib);
        // The mask is read at the image's row and column, so it has to be at least as large.
        if (image.isNull() || mask.isNull() || mask.width() < width || mask.height() < height) return 0;
        // The loop below writes 32-bit pixels. The conversion replaces the caller's image.
        if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32)
            target = target.convertToFormat(QImage::Format_RGB32);
        const uint32_t g = MixLevel(percent);
        auto mix = [g](uint32_t t, uint32_t i, uint32_t m) {
            // Bits set in work come from the target, the others from the image. A white mask (255)
            // keeps the target whole; a black one leaves it to g: with g 0xF0, target 0xC8 and
            // image 0x64 give 0xC0 + 0x04 = 0xC4.
            const uint32_t work = (g | m) & 0xFF;
            return (t & work) | (i & ~work & 0xFF);
        };
        for (int32_t row = 0; row < height; ++row) {
            const int32_t ty = y + row;
            // Rows and columns outside the target are skipped, so x and y may be negative or the
            // icon may hang over an edge.
            if (ty < 0 || ty >= target.height()) continue;
            auto* out = reinterpret_cast<QRgb*>(target.scanLine(ty));
            const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            const auto* mk = reinterpret_cast<const QRgb*>(mask.constScanLine(row));
            for (int32_t col = 0; col < width; ++col) {
                const int32_t tx = x + col;
                if (tx < 0 || tx >= target.width()) continue;
                const QRgb t = out[tx], i = in[col], m = mk[col];
                out[tx] = qRgba(static_cast<int>(mix(qRed(t), qRed(i), qRed(m))),
                                static_cast<int>(mix(qGreen(t), qGreen(i), qGreen(m))),
                                static_cast<int>(mix(qBlue(t), qBlue(i), qBlue(m))), qAlpha(t));
            }
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t ExtractSmallIconDib(DibHandle& imageDib, DibHandle& maskDib, const std::string& iconFile, int32_t iconIndex)
{
    try {
        const QImage icon = ExtractIcon(iconFile, iconIndex, kSmall);
        if (icon.isNull()) return 0;
        // Over black, fully transparent pixels end up as 0, and soft edges are darkened in
        // proportion to their alpha.
        QImage onBlack(kSmall, kSmall, QImage::Format_RGB32);
        onBlack.fill(Qt::black);
        DrawOver(onBlack, 0, 0, icon);
        QImage mask(kSmall, kSmall, QImage::Format_RGB32);
        // The mask is white where the target should show through. It has no half tones: alpha 127
        // becomes white and alpha 128 black.
        for (int32_t y = 0; y < kSmall; ++y)
            for (int32_t x = 0; x < kSmall; ++x)
                mask.setPixel(x, y, qAlpha(icon.pixel(x, y)) < 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const DibHandle m = BitmapToDib(mask, kSmall, kSmall, 1);
        if (!m) return 0;
        const DibHandle i = BitmapToDib(onBlack, kSmall, kSmall, 24);
        // The caller gets both handles or neither: the mask is freed if the image fails, and the
        // outputs are set only once both exist. Releasing them is then up to the caller.
        if (!i) {
            KAVREL(PicIO_DibFree)(m);
            return 0;
        }
        imageDib = i;
        maskDib = m;
        return 1;
    } catch (...) {
        return 0;
    }
}

DibHandle BitmapToDib(const QImage& bitmap, int32_t width, int32_t height, int32_t bits)
{
    try {
        // Only 1 and 24 bits are supported. A larger bitmap is accepted, and its upper left part
        // is taken.
        if ((bits != 1 && bits != 24) || width <= 0 || height <= 0 || bitmap.width() < width ||
            bitmap.height() < height)
            return 0;
        const DibHandle dib = KAVREL(PicIO_DibCreate)(width, height, bits);
        if (!dib) return 0;
        auto* base = reinterpret_cast<uint8_t*>(dib);
        BitmapInfoHeader h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<uint16_t>(bits);
        h.biCompression = 0;
        h.biSizeImage = static_cast<uint32_t>((bits * width / 8 + 3) / 4 * 4 * height);
        std::memcpy(base, &h, sizeof h);
        const QImage src = bitmap.convertToFormat(QImage::Format_RGB32);
        // Rows are padded to whole 4-byte units: 10 pixels at 24 bits are 240 bits, and (240 + 31)
        // / 32 * 4 gives 32 bytes, of which 30 hold pixels.
        const int64_t stride = (int64_t{width} * bits + 31) / 32 * 4;
        uint8_t* rows = base + DibBitsOffset(dib);
        if (bits == 1) {
            const uint8_t table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
            // The colour table lies directly behind the 40-byte header; 24-bit pictures carry
            // their colours in the pixels and need none.
            std::memcpy(base + 40, table, sizeof table);
        }
        for (int32_t y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            // With a positive height the rows are stored bottom up: for a height of 16, row 0 goes
            // to position 15.
            uint8_t* out = rows + (height - 1 - y) * stride;
            // Clears the padding bytes as well. One-bit rows depend on it, since the loop only
            // sets bits and never clears one.
            std::memset(out, 0, static_cast<size_t>(stride));
            for (int32_t x = 0; x < width; ++x) {
                const QRgb c = in[x];
                if (bits == 24) {
                    out[x * 3] = static_cast<uint8_t>(qBlue(c));
                    out[x * 3 + 1] = static_cast<uint8_t>(qGreen(c));
                    out[x * 3 + 2] = static_cast<uint8_t>(qRed(c));
                } else if (qRed(c) + qGreen(c) + qBlue(c) > 382) {
                    // Nearer white than black: colour 1.
                    out[x / 8] = static_cast<uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
                }
            }
        }
        return dib;
    } catch (...) {
        return 0;
    }
}

#ifdef KAVREL_TEST_HOOKS
namespace iconread_test {

// Lists the keys with the newest tile first and leaves out the handles, which stay with the cache.
std::vector<TileKey> Tiles()
{
    std::vector<TileKey> out;
    for (const TileEntry& t : g_tiles) out.push_back({t.kind, t.iconFile, t.iconIndex, t.backColor});
    return out;
}

// Same order as the list itself, so the last path is the next to be dropped.
std::vector<std::string> SourcePaths()
{
    std::vector<std::string> out;
    for (const SourceEntry& e : g_sources) out.push_back(e.path);
    return out;
}

// A running total that ClearIconCache does not reset, so a test compares the values before and
// after a step.
int64_t FreedTiles() { return g_freedTiles; }

} // namespace iconread_test
#endif
