// A scanner helper that says what a broken or hostile one might: the case is named where the
// real helper gets the scanner library's file (its first argument). Every case answers a scan.
#include "HelperProcess.h"
#include "ScanChannel.h"

#include <sane/sane.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace ch = twain::channel;
// Set once at the start of main; the sending functions below all use it.
int g_fd = -1;

void Raw(const void* p, size_t n) { platform::SendOnChannel(g_fd, p, n); }

// Sends the header and then the payload. The claimed length normally follows the payload; a case
// passes another one to make the two disagree. UINT32_MAX stands for "not given" and so cannot be
// claimed itself.
void Message(uint32_t kind, const std::string& payload, uint32_t claimed = UINT32_MAX)
{
    const ch::Header h{kind, claimed == UINT32_MAX ? static_cast<uint32_t>(payload.size()) : claimed};
    Raw(&h, sizeof h);
    Raw(payload.data(), payload.size());
}

// The number goes out in the machine's own byte order, as the headers do.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Text(const std::string& t) { return U32(static_cast<uint32_t>(t.size())) + t; }

// Status 0, a count of one, then three texts, each with its length in front.
std::string OneSource() { return U32(0) + U32(1) + Text("fake:0") + Text("Fake") + Text("Scanner"); }

// A grey frame of 2 x 2 pixels.
std::string Frame(int32_t status = SANE_STATUS_GOOD)
{
    // After the status come the fields of SANE_Parameters in their order: format, last frame,
    // bytes per line, pixels per line, lines and depth. Two lines of two bytes make four bytes of
    // data for a whole frame.
    const int32_t f[7] = {status, SANE_FRAME_GRAY, 1, 2, 2, 2, 8};
    return std::string(reinterpret_cast<const char*>(f), sizeof f);
}

} // namespace

int main(int argc, char** argv)
{
    g_fd = platform::OpenHelperChannel();
    // Two arguments are required, as a caller of the real helper would give, but only the first is
    // used.
    if (g_fd < 0 || argc < 3) return 2;
    const std::string c = argv[1];
    const std::string opened = U32(0);
    const std::string eof = U32(SANE_STATUS_EOF);
    if (c == "listing-count") {
        Message(ch::kSources, U32(0) + U32(ch::kMaxSources + 1));
    } else if (c == "listing-text-beyond") {
        // The text claims 100 bytes and only six follow, while the message's own length is right.
        // The reader has to check the inner length against the payload.
        Message(ch::kSources, U32(0) + U32(1) + U32(100) + "fake:0");
    } else if (c == "listing-huge") {
        // A proper listing whose header alone claims more than the limit.
        Message(ch::kSources, OneSource(), ch::kMaxListing + 1);
    } else if (c == "listing-unnamed") {
        Message(ch::kSources, U32(0) + U32(1) + Text("") + Text("Fake") + Text("Scanner"));
    } else if (c == "opened-short") {
        Message(ch::kSources, OneSource());
        // Two bytes where the status takes four.
        Message(ch::kOpened, "ab");
    } else if (c == "silent") {
        // Ends without a word.
    } else {
        Message(ch::kSources, OneSource());
        Message(ch::kOpened, opened);
        if (c == "whole") {
            Message(ch::kFrame, Frame());
            // Exactly the four bytes that the frame announced.
            Message(ch::kData, "\x10\x20\x30\x40");
            Message(ch::kFrameEnd, eof);
        } else if (c == "data-huge") {
            Message(ch::kFrame, Frame());
            // Claims a gigabyte and sends two bytes, so a reader that believed the header would
            // reserve it or wait for the rest.
            Message(ch::kData, "\x10\x20", 1u << 30);
        } else if (c == "data-above-bound") {
            Message(ch::kFrame, Frame());
            // Here the length is true and the bytes are really sent; they exceed the limit by one.
            Message(ch::kData, std::string(ch::kMaxData + 1, '\0'));
        } else if (c == "data-empty") {
            Message(ch::kFrame, Frame());
            Message(ch::kData, "");
        } else if (c == "data-before-frame") {
            Message(ch::kData, "\x10\x20\x30\x40");
        } else if (c == "frame-short") {
            // Eight of the 28 bytes, so the record breaks off after the status and the format.
            Message(ch::kFrame, Frame().substr(0, 8));
        } else if (c == "frame-failed") {
            Message(ch::kFrame, Frame(SANE_STATUS_JAMMED));
        } else if (c == "unknown-kind") {
            Message(ch::kFrame, Frame());
            // The payload would complete the frame if it came as data; only the kind is wrong.
            Message(99, "\x10\x20\x30\x40");
        } else if (c == "frame-twice") {
            Message(ch::kFrame, Frame());
            Message(ch::kFrame, Frame());
        } else if (c == "end-without-frame") {
            Message(ch::kFrameEnd, eof);
        } else if (c == "dies-mid-frame") {
            Message(ch::kFrame, Frame());
            Message(ch::kData, "\x10\x20");
        } else if (c == "closed-mid-frame") {
            Message(ch::kFrame, Frame());
            Message(ch::kData, "\x10\x20");
            Message(ch::kClosed, "");
        } else if (c == "header-cut") {
            Message(ch::kFrame, Frame());
            Raw("\x04\x00", 2);
        } else if (c == "ends-mid-frame") {
            // Goes without a word, as a helper that crashed.
            Message(ch::kFrame, Frame());
            // Half of the frame's data; _exit then skips the closing message at the end of main.
            Message(ch::kData, "\x10\x20");
            ::_exit(0);
        } else if (c == "lives-on") {
            // A whole picture and the word that all is closed; then the channel closes, and the
            // process lives on until it is killed.
            Message(ch::kFrame, Frame());
            Message(ch::kData, "\x10\x20\x30\x40");
            Message(ch::kFrameEnd, eof);
            Message(ch::kClosed, "");
            ::close(g_fd);
            // pause returns after a handled signal, hence the loop. This case does not get to the
            // closing message below, having sent its own.
            for (;;) ::pause();
        }
    }
    Message(ch::kClosed, "");
    return 0;
}
