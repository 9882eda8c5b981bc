// Every reader of the project, handed a FIFO, a folder or a device where a file should be,
// fails at once: nothing waits for a writer that never comes or reads an endless device.
#include "modDataBase.h"

#include "Bmp.h"
#include "Dib.h"
#include "DibCore.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "Huffman.h"
#include "Jpg.h"
#include "Png.h"
#include "Runlen.h"
#include "NonRegularInput.h"
#include "SystemServices.h"
#include "TestDrive.h"
#include "XdgFixture.h"
#include "modBackup.h"
#include "modDirList.h"
#include "modSendToCtrl.h"
#include "modShellEx.h"
#include "modStdLib.h"
#include "modVolumeCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using kavrel_test::NonRegularReader;

// Builds the table of readers. Each entry holds a name and a closure that returns true when its
// reader reports failure in its own way: a non-zero code, a null picture, -1, an empty string or
// the default text. An entry with a further function names the path its reader looks at by itself,
// so its closure ignores the path it is given.
std::vector<NonRegularReader> EveryReader(const fs::path& out, const TestDrive& drive, const XdgFixture& xdg)
{
    // The closures run after this function has returned, so the output name is copied into them.
    // The drive and the desktop fixture are captured by reference in some entries and must outlive
    // the returned list.
    const std::string o = out.string();
    const auto win = [](const fs::path& host) { return platform::WinPath(host.string()); };
    // The Info closures capture these by value and are mutable, so each writes its results into
    // its own copies and not into locals that are gone.
    int32_t w = 0, h = 0, b = 0;
    return {
        {"PicIO_BmpInfo", [=](const fs::path& p) mutable { return PicIO_BmpInfo(p.c_str(), &w, &h, &b) != 0; }},
        {"PicIO_BmpRead", [](const fs::path& p) { return !kavrel::DibPtr(PicIO_BmpRead(p.c_str())); }},
        {"PicIO_JpgInfo", [=](const fs::path& p) mutable { return PicIO_JpgInfo(p.c_str(), &w, &h, &b) != 0; }},
        {"PicIO_JpgRead", [](const fs::path& p) { return !kavrel::DibPtr(PicIO_JpgRead(p.c_str())); }},
        {"PicIO_PngInfo", [=](const fs::path& p) mutable { return PicIO_PngInfo(p.c_str(), &w, &h, &b) != 0; }},
        {"PicIO_PngRead", [](const fs::path& p) { return !kavrel::DibPtr(PicIO_PngRead(p.c_str())); }},
        {"EncodeHuffmanFile", [o](const fs::path& p) { return EncodeHuffmanFile(o.c_str(), p.c_str()) != 0; }},
        {"DecodeHuffmanFile", [o](const fs::path& p) { return DecodeHuffmanFile(o.c_str(), p.c_str()) != 0; }},
        {"EncodeRunlenFile", [o](const fs::path& p) { return EncodeRunlenFile(o.c_str(), p.c_str()) != 0; }},
        {"DecodeRunlenFile", [o](const fs::path& p) { return DecodeRunlenFile(o.c_str(), p.c_str()) != 0; }},
        {"ReadRecordFile(main)", [=](const fs::path& p) { DataBaseRec r; return !ReadRecordFile(win(p), r); }},
        {"ReadRecordFile(side)", [=](const fs::path& p) { FileDBRec r; return !ReadRecordFile(win(p), r); }},
        {"ReadTextFile", [=](const fs::path& p) { return ReadTextFile(win(p), "default") == "default"; }},
        {"IsTextInFile", [=](const fs::path& p) { return !IsTextInFile(win(p), "x"); }},
        {"ReadIconData", [=](const fs::path& p) { std::string b; return ReadIconData(b, win(p), 0, 4) == -1; }},
        {"RestoreBackupData", [=](const fs::path& p) { return RestoreBackupData(win(p)) == -1; }},
        {"RestoreOldBackupData", [=](const fs::path& p) { return RestoreOldBackupData(win(p)) == -1; }},
        // The medium's own files, found at the root of its drive.
        {"ReadVolSerialFile", [root = drive.Root()](const fs::path&) { return ReadVolSerialFile(root) == 0; },
         [&drive] { return fs::path(drive.Host("kvserial.dat")); }},
        {"GetAutoRunIcon", [root = drive.Root()](const fs::path&) { int32_t i = 0; return GetAutoRunIcon(root, i).empty(); },
         [&drive] { return fs::path(drive.Host("AutoRun.inf")); }},
        // The desktop's files: a send-to entry and a new-document template.
        {"SendToFile", [](const fs::path&) { return SendToFile("x", "") == -1; },
         [] { return fs::path(platform::host::GetEnv("KAVREL_HOME").value_or("") + "/SendTo/x.desktop"); }},
        {"MakeShellNewFile",
         [&drive](const fs::path&) {
             // An empty result is not enough: a half-made .xyz file left on the drive also counts
             // as a wrong answer, so the folder is searched after the call.
             const bool none = MakeShellNewFile(drive.Win(), ".xyz").empty();
             for (const auto& e : fs::directory_iterator(drive.Host()))
                 if (e.path().extension() == ".xyz") return false;
             return none;
         },
         [&xdg] { return fs::path(xdg.Path("Templates/x.xyz")); }},
    };
}

} // namespace

TEST(NonRegularInput, EveryReaderFailsWithinASecond)
{
    // Declared before the list is built, since its closures refer to both.
    const TestDrive drive;
    const XdgFixture xdg;
    // SendToFile looks for x.desktop in this folder, so the folder has to exist before an input
    // can be put there.
    fs::create_directories(platform::host::GetEnv("KAVREL_HOME").value_or("") + "/SendTo");
    platform::ScriptedMessageBox boxes; // the failures are reported to the user
    // The scripted service is a local; the previous one is kept here and put back at the end, so
    // that later tests do not call a destroyed object.
    platform::MessageBoxService* old = platform::SetMessageBoxService(&boxes);
    const fs::path out = fs::path(drive.Host("out.bin"));
    kavrel_test::ExpectEveryReaderFailsWithinASecond(EveryReader(out, drive, xdg), out);
    platform::SetMessageBoxService(old);
}
