// What a scanner sends, put together into one 24-bit picture. A scan comes as one frame (grey
// or colour) or as three single-colour frames that fill the channels one after another; each
// frame announces its rows, bytes per row, pixels per row and bits per sample, and then sends
// its rows as a stream of bytes. None of it is trusted: every announcement is checked before
// memory is given to it, the picture never grows past a byte bound, and data beyond what a
// frame announced ends the scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One frame's announcement, as the scanner library reports it.
struct ScanFrame {
    enum Format : int32_t { Gray = 0, Rgb = 1, Red = 2, Green = 3, Blue = 4 };
    int32_t format = Gray;
    bool lastFrame = true;
    int32_t bytesPerLine = 0;
    int32_t pixelsPerLine = 0;
    int32_t lines = 0;  // -1: not known until the frame ends (a hand scanner)
    int32_t depth = 8;  // bits per sample: 1, 8 or 16
};

class ScanFrames {
public:
    // The most bytes the picture may hold (header and padded rows): 1 GiB.
    static constexpr int64_t kDefaultByteLimit = int64_t{1} << 30;
    // The largest side a picture may have.
    static constexpr int32_t kMaxSide = 32767;
    // The longest row a frame may announce.
    static constexpr int32_t kMaxBytesPerLine = 1 << 20;

    explicit ScanFrames(int64_t byteLimit = kDefaultByteLimit);

    // Each call answers false once the scan is refused; it stays refused. A frame is refused
    // when its announcement is out of range (an unknown format or depth, a side of 0 or above
    // kMaxSide, fewer bytes per row than its pixels need), when a later frame differs in width
    // from the first or fills a channel already filled, or when its picture would pass the
    // byte bound.
    bool BeginFrame(const ScanFrame& frame);
    // More bytes of the current frame; refused beyond the rows announced (or, for a frame of
    // unknown height, beyond kMaxSide rows or the byte bound).
    bool Feed(const uint8_t* data, size_t bytes);
    // The frame's end: refused without a single whole row. Bytes of an unfinished last row are
    // dropped. A frame that ends short of the rows it announced keeps the rows it sent; after
    // three single-colour frames the picture has the rows all three sent. The last frame must
    // leave every channel filled.
    bool EndFrame();

    bool Failed() const { return failed_; }
    // The last frame has ended and the picture is whole.
    bool Complete() const { return complete_ && !failed_; }
    // The bytes the current frame announced in all (-1 when its height is unknown) and those
    // received so far.
    int64_t FrameBytesExpected() const;
    int64_t FrameBytesReceived() const { return frameBytes_; }

    // The picture as a packed DIB (40-byte header, 24-bit rows bottom-up, padded to 4 bytes);
    // empty unless Complete(). The assembler is empty afterwards.
    std::vector<uint8_t> TakeDib();

private:
    bool Fail();
    bool PutRow();
    int Sample(int64_t index) const;

    int64_t limit_;
    bool failed_ = false;
    bool complete_ = false;
    bool inFrame_ = false;
    ScanFrame frame_;
    int32_t width_ = 0;         // of the first frame
    int64_t stride_ = 0;        // bytes of one picture row
    int64_t rows_ = 0;          // rows the first frame sent: the rows the picture holds
    int64_t height_ = 0;        // rows every frame so far has sent
    int channels_ = 0;          // bits 1 red, 2 green, 4 blue: the channels filled
    int frameChannels_ = 0;
    bool firstFrame_ = true;
    int64_t frameRows_ = 0;
    int64_t frameBytes_ = 0;
    std::vector<uint8_t> row_;  // the row being received
    size_t rowFill_ = 0;
    std::vector<uint8_t> picture_; // header room, then the rows top-down
};
