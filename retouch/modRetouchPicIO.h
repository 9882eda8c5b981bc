// The editor's picture files: what kind of picture a file holds (the extension chooses the probe,
// the content decides only for unknown names, archives and programs are refused before any
// plug-in sees them), reading it as a new 24-bit picture, and writing a picture in the format of
// its name's extension with the quality settings. Paths are the programs' Windows paths.
#pragma once

#include "DataBaseRec.h"
#include "KavrelApi.h"
#include "ReadStop.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QEvent;
class QObject;

// The editor's picture information: the image manager's record with the name of the plug-in
// that reads the file. Its type 100 stands for every plug-in; FID is not used (0).
struct RetouchPicInfoRec : PicInfoRec {
    std::string SpiName;
    // For a JPEG of several scans, the store of coefficients its decode keeps beside the picture
    // (PicIO_JpgCoefficientBytes), for an AVI that of its first frame (AviFrameSize); 0 for every
    // other file.
    int64_t StoreBytes = 0;
};

constexpr int32_t kRetouchSpiType = 100;
// The title of every message box of the editor but its start-up errors.
inline constexpr const char* kRetouchTitle = "Retouch";
// The title of the editor's main window and of its own wait windows.
inline constexpr const char* kRetouchWindowTitle = "レタッチツール";

// Pictures of more pixels than this are decoded off the window thread behind the wait message:
// their decoding takes a second and more, and the window goes on painting meanwhile.
constexpr int64_t kWaitedReadPixels = int64_t{1} << 24;
// The wait message of a picture decoded off the window thread.
inline constexpr const char* kPictureWaitText = "画像を読み込んでいます・・・";

// A read's stop request: asked on the window thread while a read runs, watched by the readers on
// the reading thread (the image library's readers take its flag, PicIO_*ReadStoppable).
using ReadStopRequest = kavrel::ReadStopRequest;

// How a read that takes long shows itself. A picture of more than `pixels` pixels of a kind
// whose reader needs no window (BMP, JPEG, PNG, TIFF, AVI) is decoded on a thread of its own
// while the window thread waits in a loop of its own, the user's input held back meanwhile so
// that no command runs under the read, but for the input `passes` lets through (the window's
// commands that stop the read): `shown(true)` as the wait begins, `shown(false)` as it ends.
// `stop` asked meanwhile ends the read (it is cleared as each read begins). `decoding` runs on
// the reading thread before the decoding starts (tests hold the read there).
struct PictureReadWait {
    int64_t pixels = kWaitedReadPixels;
    std::function<void(bool waiting)> shown;
    std::function<bool(QObject* receiver, QEvent* input)> passes;
    ReadStopRequest stop;
    std::function<void()> decoding;
};

// Runs work on a thread of its own while the window thread waits in a loop of its own, as for a
// large read (wait.shown, the user's input held back); work runs on the calling thread when no
// thread can be had or there is no application. For work on pictures that needs no window.
void WaitFor(const PictureReadWait& wait, const std::function<void()>& work);

// A new 24-bit picture of the file, 0 when nothing was loaded. "" gives 0 silently; a file that
// is no picture the editor knows says "<name> の読み込みに失敗しました。"; a picture the
// process's memory cannot hold (PictureOpenBytes, weighed by the image library's rule
// platform::MemoryHolds, and beside the process's other reads by ReadPicByType) is refused
// before it is decoded, with a message that says so. A read stopped through wait.stop gives 0 silently, its
// memory given back. A picture read puts its path at the top of the file history.
DibHandle ReadPicFile(const std::string& path, const PictureReadWait& wait = {});
// The bytes an open of the analysed picture holds at its height: the 24-bit picture edited and
// the one kept as opened, and beside them the decoded picture when the file's pixels are not
// 24-bit (it is converted); while a JPEG decodes, its store of coefficients (StoreBytes) is held
// beside the decoded picture instead of the copy, if that is more. 0 when the record gives no
// size.
int64_t PictureOpenBytes(const RetouchPicInfoRec& rec);
// Writes the picture in the format of the path's extension (".bmp", ".jpg", ".png", ".tif"):
// 0 written (and put at the top of the file history), -1 not. An existing file is replaced
// only after the user agreed and only by a whole new file.
int32_t WritePicFile(DibHandle dib, const std::string& path);

// 0 when the file is a picture of a known kind (the record says which), -1 when not.
int32_t PicFileAnalysis(const std::string& path, RetouchPicInfoRec& rec);
// A new 24-bit picture by the reader of the record's type; 0 when it gives no valid picture. A
// picture whose read is a huge one (IsHugeRead of its 24-bit size and store, as the record says)
// waits for the huge reads' turn (HugeReadTurn), so that two never hold their memory at once. Once
// the flag `stop` (none: nullptr) is set the read ends as 0: the BMP, JPEG, PNG and TIFF readers
// stop between rows, the picture of any other reader is dropped as it comes. Once the turn is its
// own it reserves PictureOpenBytes beside the process's other reads (ReadReservation), waiting
// for their memory until `stop` is set; `refused` (when given) tells a read that no moment could
// hold, refused unread.
DibHandle ReadPicByType(const std::string& path, RetouchPicInfoRec& rec, const int32_t* stop = nullptr,
                        bool* refused = nullptr);

// The probes: 0 and the type, size and bits in the record; negative when they fail.
int32_t BmpPicInfo(const std::string& path, RetouchPicInfoRec& rec);
int32_t JpgPicInfo(const std::string& path, RetouchPicInfoRec& rec);
int32_t PngPicInfo(const std::string& path, RetouchPicInfoRec& rec);
int32_t AviPicInfo(const std::string& path, RetouchPicInfoRec& rec);
int32_t GifHeaderInfo(const std::string& path, RetouchPicInfoRec& rec);
int32_t IcoHeaderInfo(const std::string& path, RetouchPicInfoRec& rec);
int32_t SpiPicAnalysis(const std::string& path, RetouchPicInfoRec& rec);

// True when the file is an archive, a program or a sound file whose content agrees with its
// extension ext4 (".lzh", ".zip", ".cab", ".dll", ".exe", ".wav"); a read failure counts as
// foreign, a file under 16 bytes never is.
bool ForeignFileCheck(const std::string& path, std::string_view ext4);
// The same over the first bytes of a file (at most 136 are looked at); for the fuzz target.
bool ForeignBytesCheck(const uint8_t* bytes, size_t n, std::string_view ext4);

// a / b rounded away from zero; 0 when b is 0.
int32_t SignedCeilDiv(int32_t a, int32_t b);
// Every "&" doubled, so that a menu caption shows it as written.
std::string DoubleAmpersand(std::string_view text);
// The text when its CP932 form has at most n bytes, else "..." and its last n - 3 bytes.
std::string AnsiShortenHead(std::string_view text, int32_t n);
