// Print templates: text files "*.kvt" in the "PTemp" folder that describe one kind of printed
// page (paper, unit, photo frames with captions and overlays, page fields, drawing items). The
// reader, the folder's list, the summary, the paper table and the printer paper for a job.
// Paths are the programs' Windows paths.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An area in template units; Defined once any of its numbers was read.
struct PTempAreaRec {
    bool Defined = false;
    double X = 0, Y = 0, Width = 0, Height = 0;
};

// A text style; the unset values are size 0, colour, anchor and direction -1.
struct PTempWordRec {
    double Size = 0;
    int32_t Color = -1;
    std::string FontName;
    int32_t Anchor = -1; // mod 3: 0 left, 1 centre, 2 right; div 3: 0 top, 1 middle, 2 bottom
    int32_t Direction = -1;
};

struct PTempFieldRec {
    PTempAreaRec Area;
    PTempWordRec Word;
    std::string Format;
};

struct PTempOverlayRec {
    int32_t Mode = 0; // 0 laid over the picture, 1 over the frame
    std::string Picture;
    int32_t MaskColor = 0xFFFFFF;
};

struct PhotoFrameRec {
    int32_t No = -1;
    PTempAreaRec Area;
    int32_t ColorType = 0;
    int32_t Angle = -1;
    int32_t Anchor = 4;
    PTempFieldRec Name, Memo, FileSize, Width, Height, CDate, UDate;
    PTempOverlayRec Overlay;
};

// The numbers of a drawing item: at most four, held in the item itself (a template may hold
// hundreds of thousands of items, each of which would otherwise be a block of memory of its own).
class PTempNumbers {
public:
    static constexpr size_t kMax = 4;
    using value_type = double;
    using const_iterator = const double*;
    using iterator = const double*;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    double operator[](size_t i) const { return values_[i]; }
    const double* begin() const { return values_; }
    const double* end() const { return values_ + size_; }
    // Up to kMax numbers; more are left out.
    void assign(const double* first, const double* last)
    {
        size_ = 0;
        for (; first != last && size_ < kMax; ++first) values_[size_++] = *first;
    }
    void clear() { size_ = 0; }

    friend bool operator==(const PTempNumbers& a, const PTempNumbers& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const PTempNumbers& a, const std::vector<double>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    double values_[kMax] = {};
    size_t size_ = 0;
};

// Item types: 0 word.size, 1 word.color, 2 word.name, 3 word.anchor, 4 word.direction,
// 10 draw.width, 11 draw.color, 12 draw.style, 100 text, 101 line, 102 box, 103 fillbox,
// 104 circle, 105 fillcircle, 106 picture.
struct PrintItemRec {
    int32_t ItemType = -1;
    int32_t TextCount = 0;
    int32_t NumberCount = 0;
    int32_t LongCount = 0;
    std::vector<std::string> Texts;
    PTempNumbers Numbers;
    std::vector<int32_t> Longs;
};

struct PTempRec {
    std::string Name;
    std::string Version = "1.0";
    std::string Path;
    std::string Description;
    int32_t Unit = 6;
    std::string PaperName;
    double PaperWidth = 0, PaperHeight = 0; // millimetres
    int16_t Orientation = 0;
    int32_t PhotoNumbers = 0;
    int32_t BackColor = -1;
    PTempWordRec Word;
    PTempOverlayRec Overlay;
    PTempFieldRec Page, TotalPage, TimeStamp;
    std::vector<PhotoFrameRec> Frames;
    int32_t FrameCount = 0;
    std::vector<PrintItemRec> Items;
    int32_t ItemCount = 0;
};

struct PTempInfoRec {
    std::string Name, Version, Description, PaperName;
    double PaperWidth = 0, PaperHeight = 0;
    int16_t Orientation = 0;
    int32_t PhotoNumbers = 0;
    int32_t FramesInUse = 0;
};

// The highest photo frame number a template may use.
constexpr int32_t kMaxPhotoFrame = 999;

// The defaults of a template and of a photo frame.
void InitPTemp(PTempRec& t);
void InitPhotoFrame(PhotoFrameRec& f);

// A number as templates write it: sign, digits, decimal point and exponent ("." whatever the
// locale), or "&H" and hexadecimal digits read unsigned. False for anything else and for
// numbers beyond a double.
bool ParsePTempNumber(std::string_view text, double& value);

// Reads the template's text (already decoded); the path is kept in the record. 0, or -1 (the
// record untouched) when the text is empty or no template.
int32_t ParsePTemp(PTempRec& t, std::string_view text, const std::string& path);
int32_t LoadPTemp(PTempRec& t, const std::string& path);
// The first "name" before "endtemplate"; "" when there is none or the file is no template.
std::string ReadPTempName(const std::string& path);
std::string PTempNameOfText(std::string_view text);
// The templates of a folder ("*.kvt", hidden files left out, unnamed ones too): the count,
// -1 when the folder does not exist.
int32_t GetPTempList(const std::string& folder, std::vector<std::string>& names, std::vector<std::string>& files);
void GetPTempInfo(int32_t& result, PTempInfoRec& info, const std::string& path);
// The summary of a template read already.
PTempInfoRec PTempInfoOf(const PTempRec& t);
// Frames whose own area or any caption area is defined.
int32_t FramesInUse(const PTempRec& t);

// A template read once and kept while its file stays as it was read (the same size and
// last-write time): the print dialog draws a choice's sample and shows its summary from one
// reading, also when the paper, the start or the files change.
class PTempReading {
public:
    // The template at the path, null when it cannot be read.
    std::shared_ptr<const PTempRec> Get(const std::string& path);
    // Lets go of the kept template (a large one holds much memory).
    void Clear();

private:
    std::string path_;
    int32_t size_ = 0;
    double written_ = 0;
    std::shared_ptr<const PTempRec> temp_;
};

// The paper table: 17 papers with their sizes in millimetres and paper codes.
int32_t GetPaperTable(std::vector<std::string>& names, std::vector<double>& widths, std::vector<double>& heights,
                      std::vector<int16_t>& codes);
// "A4", "a4 ", "100 x 150": width and height in millimetres; 0 × 0 when not understood.
void ParsePaperSize(std::string_view value, double& width, double& height);

// Sets the printer paper for a job: a code above 0 as it is, 0 keeps the printer's paper, below
// 0 the paper of the table that the template's size matches (either way round, 1 mm either
// side), else a paper by size.
void SelectPTempPaper(int16_t paperCode, double width, double height);
// Where SelectPTempPaper sends its choice (the device layer's PrnSetPaper unless a test
// installs another; nullptr puts that back). Returns the one replaced.
using PTempPaperSetter = void (*)(int16_t code, float width, float height);
PTempPaperSetter SetPTempPaperSetter(PTempPaperSetter setter);

// The default templates that ship with the program: file name and text (CR LF).
struct DefaultPTemp {
    const char* FileName;
    const char* Text;
};
const std::vector<DefaultPTemp>& DefaultPTemps();
// Writes the default templates missing from the folder (made when missing), and rewrites one
// that still holds, byte for byte, a text an earlier version wrote under its name (a file
// edited since, or the user's own under that name, is left as it is): how many were written,
// -1 when the folder cannot be made.
int32_t InstallDefaultPTemps(const std::string& folder);
