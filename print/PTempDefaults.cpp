// The print templates that ship with the program; start-up copies the missing ones into the
// "PTemp" folder, and renews one it wrote in an earlier form that nobody has edited since.
#include "modPTemp.h"

#include "DriveTable.h"
#include "HostFile.h"
#include "TextCodec.h"
#include "modStdLib.h"

#include <string_view>

namespace {

// Holds each shipped print template as one text constant and writes those texts into a folder.
// DefaultPTemps pairs file names with current texts, and InstallDefaultPTemps walks that list,
// writing a file when it is absent or when HoldsEarlierText recognises its content. That check
// encodes a superseded text from kEarlierPTemps and compares it with the bytes on disk, so the two
// tables work together through the file name. Nothing is remembered between runs: the folder's
// content alone decides what is written.
const char kPhoto1A4[] =
    "PrinterTemplate\r\n"
    "' 1 photo on A4 paper, portrait\r\n"
    "version=1.0\r\n"
    "name=A4 1枚\r\n"
    "description=A4 用紙に写真を 1 枚、ファイル名と日付を添えて印刷します。\r\n"
    "papersize=A4\r\n"
    "orientation=1\r\n"
    "unit=mm\r\n"
    "photonumbers=1\r\n"
    "word.size=4\r\n"
    "page.area=15,282,180,6\r\n"
    "page.word.anchor=2\r\n"
    "timestamp.area=15,282,180,6\r\n"
    "photo0.area=15,15,180,245\r\n"
    "photo0.name.area=15,262,180,8\r\n"
    "photo0.name.word.anchor=1\r\n"
    "photo0.udate.area=15,270,180,6\r\n"
    "photo0.udate.word.anchor=1\r\n"
    "photo0.udate.word.size=3\r\n"
    "endtemplate\r\n";

// An area is left, top, width, height, but print.line gives two end points: the rule runs from
// x=15 to x=195 (15+180) at y=143, midway between the first name's end (131+7=138) and the second
// photo's top (148).
const char kPhoto2A4[] =
    "PrinterTemplate\r\n"
    "' 2 photos on A4 paper, one above the other\r\n"
    "version=1.0\r\n"
    "name=A4 2枚\r\n"
    "description=A4 用紙に写真を上下に 2 枚、ファイル名を添えて印刷します。\r\n"
    "papersize=A4\r\n"
    "orientation=1\r\n"
    "unit=mm\r\n"
    "photonumbers=2\r\n"
    "word.size=4\r\n"
    "page.area=15,284,180,6\r\n"
    "page.word.anchor=2\r\n"
    "photo0.area=15,12,180,118\r\n"
    "photo0.name.area=15,131,180,7\r\n"
    "photo0.name.word.anchor=1\r\n"
    "photo1.area=15,148,180,118\r\n"
    "photo1.name.area=15,267,180,7\r\n"
    "photo1.name.word.anchor=1\r\n"
    "print.draw.style=2\r\n"
    "print.line=15,143,195,143\r\n"
    "endtemplate\r\n";

// The four cells repeat one layout, shifted by 96 across (12 to 108) and 134 down (12 to 146), so
// a change to one cell has to be made in all four. Under a photo the width takes 12 to 57 and the
// height starts at 58, so the pair reads as one line.
const char kPhoto4A4[] =
    "PrinterTemplate\r\n"
    "' 4 photos on A4 paper, two by two, each with its file name and its size in pixels\r\n"
    "version=1.1\r\n"
    "name=A4 4枚\r\n"
    "description=A4 用紙に写真を 2 × 2 の 4 枚、ファイル名と大きさを添えて印刷します。\r\n"
    "papersize=A4\r\n"
    "orientation=1\r\n"
    "unit=mm\r\n"
    "photonumbers=4\r\n"
    "word.size=3.5\r\n"
    "page.area=15,284,180,6\r\n"
    "page.word.anchor=2\r\n"
    "photo0.area=12,12,90,118\r\n"
    "photo0.name.area=12,131,90,6\r\n"
    "photo0.name.word.anchor=1\r\n"
    "photo0.width.area=12,137,45,5\r\n"
    "photo0.width.format=0\" ×\"\r\n"
    "photo0.width.word.anchor=2\r\n"
    "photo0.width.word.size=3\r\n"
    "photo0.height.area=58,137,44,5\r\n"
    "photo0.height.word.size=3\r\n"
    "photo1.area=108,12,90,118\r\n"
    "photo1.name.area=108,131,90,6\r\n"
    "photo1.name.word.anchor=1\r\n"
    "photo1.width.area=108,137,45,5\r\n"
    "photo1.width.format=0\" ×\"\r\n"
    "photo1.width.word.anchor=2\r\n"
    "photo1.width.word.size=3\r\n"
    "photo1.height.area=154,137,44,5\r\n"
    "photo1.height.word.size=3\r\n"
    "photo2.area=12,146,90,118\r\n"
    "photo2.name.area=12,265,90,6\r\n"
    "photo2.name.word.anchor=1\r\n"
    "photo2.width.area=12,271,45,5\r\n"
    "photo2.width.format=0\" ×\"\r\n"
    "photo2.width.word.anchor=2\r\n"
    "photo2.width.word.size=3\r\n"
    "photo2.height.area=58,271,44,5\r\n"
    "photo2.height.word.size=3\r\n"
    "photo3.area=108,146,90,118\r\n"
    "photo3.name.area=108,265,90,6\r\n"
    "photo3.name.word.anchor=1\r\n"
    "photo3.width.area=108,271,45,5\r\n"
    "photo3.width.format=0\" ×\"\r\n"
    "photo3.width.word.anchor=2\r\n"
    "photo3.width.word.size=3\r\n"
    "photo3.height.area=154,271,44,5\r\n"
    "photo3.height.word.size=3\r\n"
    "endtemplate\r\n";

// The text "A4 4枚" was first shipped with: the names only, though its description promised the
// sizes too.
const char kPhoto4A4NamesOnly[] =
    "PrinterTemplate\r\n"
    "' 4 photos on A4 paper, two by two\r\n"
    "version=1.0\r\n"
    "name=A4 4枚\r\n"
    "description=A4 用紙に写真を 2 × 2 の 4 枚、ファイル名と大きさを添えて印刷します。\r\n"
    "papersize=A4\r\n"
    "orientation=1\r\n"
    "unit=mm\r\n"
    "photonumbers=4\r\n"
    "word.size=3.5\r\n"
    "page.area=15,284,180,6\r\n"
    "page.word.anchor=2\r\n"
    "photo0.area=12,12,90,118\r\n"
    "photo0.name.area=12,131,90,6\r\n"
    "photo0.name.word.anchor=1\r\n"
    "photo1.area=108,12,90,118\r\n"
    "photo1.name.area=108,131,90,6\r\n"
    "photo1.name.word.anchor=1\r\n"
    "photo2.area=12,146,90,118\r\n"
    "photo2.name.area=12,265,90,6\r\n"
    "photo2.name.word.anchor=1\r\n"
    "photo3.area=108,146,90,118\r\n"
    "photo3.name.area=108,265,90,6\r\n"
    "photo3.name.word.anchor=1\r\n"
    "endtemplate\r\n";

// The frame surrounds the photo by 2 mm on each side: the photo spans 8 to 92 and 8 to 128, the
// box 6 to 94 and 6 to 130. The date starts at 132, below the frame.
const char kPostCard[] =
    "PrinterTemplate\r\n"
    "' 1 photo on a Japanese postcard with a thin frame\r\n"
    "version=1.0\r\n"
    "name=ハガキ 1枚\r\n"
    "description=ハガキに写真を 1 枚、細い枠を付けて印刷します。\r\n"
    "papersize=ハガキ\r\n"
    "orientation=1\r\n"
    "unit=mm\r\n"
    "photonumbers=1\r\n"
    "word.size=3\r\n"
    "photo0.area=8,8,84,120\r\n"
    "photo0.udate.area=8,132,84,5\r\n"
    "photo0.udate.word.anchor=2\r\n"
    "print.draw.width=0.3\r\n"
    "print.box=6,6,88,124\r\n"
    "endtemplate\r\n";

// Texts the program wrote in earlier versions, by file name. A file that still holds one of them
// byte for byte was written by the program and never edited since: it is brought up to date.
// Any other file under a shipped name (the user's own, or one edited) is left alone.
struct EarlierPTemp {
    // Compared whole with the name in DefaultPTemps, so both must be spelled alike, without a
    // folder.
    const char* FileName;
    const char* Text;
};
// When a shipped text changes, its previous text has to be added here, or copies already installed
// count as edited and stay as they are. The current text must not be listed, or it would be
// rewritten at every call.
constexpr EarlierPTemp kEarlierPTemps[] = {
    {"Photo4A4.kvt", kPhoto4A4NamesOnly},
};

bool HoldsEarlierText(const std::string& path, std::string_view fileName)
{
    // A mismatch moves on to the next entry, so one file name may have several earlier texts.
    for (const EarlierPTemp& e : kEarlierPTemps) {
        if (fileName != e.FileName) continue;
        // As the program wrote it (WriteTextFile); a larger file is not that one and is not read.
        const std::string written = platform::EncodeTextFile(e.Text);
        const std::string host = platform::HostPath(path);
        std::string bytes;
        // A path that cannot be mapped or a file that cannot be read counts as no match, which
        // leaves the file untouched.
        if (host.empty() || platform::host::ReadWholeFile(host, bytes, static_cast<int64_t>(written.size())) != 0)
            continue;
        if (bytes == written) return true;
    }
    return false;
}

} // namespace

const std::vector<DefaultPTemp>& DefaultPTemps()
{
    static const std::vector<DefaultPTemp> list = {
        {"Photo1A4.kvt", kPhoto1A4},
        {"Photo2A4.kvt", kPhoto2A4},
        {"Photo4A4.kvt", kPhoto4A4},
        {"PostCard.kvt", kPostCard},
    };
    return list;
}

// Returns how many files were written, or -1 when the folder cannot be made or something throws.
// With all four missing and written it gives 4; with only an outdated Photo4A4.kvt it gives 1; a
// second call then gives 0.
int32_t InstallDefaultPTemps(const std::string& folder)
{
    try {
        const std::string dir = AddBackSlash(folder);
        if (MakeDirPath(dir) != 0) return -1;
        int32_t written = 0;
        for (const DefaultPTemp& t : DefaultPTemps()) {
            const std::string path = dir + t.FileName;
            // The existence test comes first, so a missing file is written without trying to read
            // it.
            if (IsPathExist(path) && !HoldsEarlierText(path, t.FileName)) continue;
            // A failed write is just not counted, and the remaining templates are still tried.
            if (WriteTextFile(path, t.Text) >= 0) ++written;
        }
        return written;
    } catch (...) {
        // Files written before the exception stay in place, so -1 does not mean that the folder is
        // unchanged.
        return -1;
    }
}
