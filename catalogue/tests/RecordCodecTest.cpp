#include "RecordCodec.h"

#include "CatalogueSample.h"
#include "TextCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

std::string TextBytes(std::string_view utf8)
{
    RecordWriter w;
    w.Put(utf8);
    return w.Bytes;
}

std::string ReadText(const std::string& bytes, bool* ok = nullptr)
{
    RecordReader r(bytes);
    std::string s = "unchanged";
    const bool good = r.Get(s);
    if (ok) *ok = good;
    return s;
}

// Collects what the writer reports while it lives.
struct WarningLog {
    std::vector<std::string> lines;
    RecordWarningHook previous;
    WarningLog()
    {
        previous = SetRecordWarningHook([this](const std::string& m) { lines.push_back(m); });
    }
    ~WarningLog() { SetRecordWarningHook(previous); }
};

} // namespace

TEST(RecordCodecText, StoredBytes)
{
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"写真", Bytes({0x04, 0x00, 0x8E, 0xCA, 0x90, 0x5E})},
        {"", Bytes({0x00, 0x00})},
        {"a.jpg", Bytes({0x05, 0x00}) + "a.jpg"},
        {"ｶﾒﾗ", Bytes({0x03, 0x00, 0xB6, 0xD2, 0xD7})}, // half-width katakana: one byte each
        // Characters that CP932 lacks: the whole text in the UTF-8 form.
        {"café.jpg", Bytes({0x0C, 0x00}) + bom + "café.jpg"},
        {"𠮷.jpg", Bytes({0x0B, 0x00}) + bom + "𠮷.jpg"},
        {"写真 café", Bytes({0x0F, 0x00}) + bom + "写真 café"},
    };
    for (const auto& c : cases) {
        const std::string b = TextBytes(c.text);
        EXPECT_EQ(Hex(b), Hex(c.bytes)) << c.text;
        bool ok = false;
        EXPECT_EQ(ReadText(b, &ok), c.text);
        EXPECT_TRUE(ok);
    }
}

// One character beyond ASCII, wherever it stands in a text of any length, is seen: the text
// is stored in CP932 and read back as it was.
TEST(RecordCodecText, OneNonAsciiCharacterAnywhereIsConverted)
{
    for (size_t n = 1; n <= 40; ++n) {
        for (size_t at = 0; at < n; ++at) {
            const std::string text = std::string(at, 'a') + "写" + std::string(n - 1 - at, 'b');
            const std::string field = std::string(at, 'a') + "\x8E\xCA" + std::string(n - 1 - at, 'b');
            const std::string b = TextBytes(text);
            ASSERT_EQ(Hex(b), Hex(Bytes({static_cast<int>(field.size()), 0}) + field)) << n << " " << at;
            bool ok = false;
            ASSERT_EQ(ReadText(b, &ok), text) << n << " " << at;
            ASSERT_TRUE(ok);
        }
    }
}

TEST(RecordCodecText, ReaderTakesCountUnsignedAndChecksIt)
{
    // A 40,000-byte text in a file is read whole (count 0x9C40), not as a negative count.
    std::string big = Bytes({0x40, 0x9C}) + std::string(40000, 'm');
    bool ok = false;
    EXPECT_EQ(ReadText(big, &ok).size(), 40000u);
    EXPECT_TRUE(ok);
    // A count beyond the bytes left fails and leaves the target alone.
    for (const std::string& bad : {Bytes({0x05, 0x00}) + "abcd", Bytes({0xFF, 0xFF}), Bytes({0x01})}) {
        EXPECT_EQ(ReadText(bad, &ok), "unchanged") << Hex(bad);
        EXPECT_FALSE(ok);
    }
}

TEST(RecordCodecText, LongTextIsCutAtCharacterBoundaryAndLogged)
{
    struct Case {
        std::string text;
        size_t storedBytes; // field bytes after the cut
    };
    std::string kanji;
    for (int i = 0; i < 20000; ++i) kanji += "写"; // 40,000 CP932 bytes
    std::string utf8Form = "𠮷"; // no CP932 form: EF BB BF + UTF-8, 3 + 4 + 3 n bytes
    for (int i = 0; i < 12000; ++i) utf8Form += "写";
    const Case cases[] = {
        {std::string(40000, 'a'), 32767},
        {"x" + kanji, 32767},    // 1 + 2 n: the odd byte count fits exactly
        {kanji, 32766},          // a double-byte character never split
        {utf8Form, 3 + 4 + 3 * 10920},
    };
    for (const auto& c : cases) {
        WarningLog log;
        const std::string b = TextBytes(c.text);
        uint16_t n = 0;
        std::memcpy(&n, b.data(), 2);
        EXPECT_EQ(n, c.storedBytes);
        EXPECT_EQ(b.size(), c.storedBytes + 2);
        bool ok = false;
        const std::string back = ReadText(b, &ok);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(platform::IsValidUtf8(back));
        EXPECT_EQ(c.text.compare(0, back.size(), back), 0) << "the stored text is a prefix of the original";
        EXPECT_EQ(TextBytes(back), b) << "the cut text stores as the same bytes";
        EXPECT_EQ(log.lines.size(), 1u);
    }
    // Exactly at the limit nothing is cut or logged.
    WarningLog log;
    EXPECT_EQ(TextBytes(std::string(32767, 'z')).size(), 32769u);
    EXPECT_TRUE(log.lines.empty());
}

TEST(RecordCodecText, WriterKeepsGoingPastALongText)
{
    WarningLog log;
    FileInfoDBRec rec = SampleFileInfoDB();
    rec.Data.Recs[0].FileMemo = std::string(70000, 'q');
    FileInfoDBRec back;
    ASSERT_TRUE(DecodeRecord(EncodeRecord(rec), back));
    EXPECT_EQ(back.Data.Recs[0].FileMemo, std::string(32767, 'q'));
    EXPECT_EQ(back.Data.Recs[1], rec.Data.Recs[1]);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(RecordCodecArray, NeverSizedStaysApartFromZeroToZero)
{
    DynArray<int32_t> never;
    DynArray<int32_t> one;
    one.ReDim(1);
    DynArray<int32_t> empty;
    empty.Sized = true; // bounds 0..-1
    struct Case {
        const DynArray<int32_t>* a;
        std::string bytes;
    };
    const Case cases[] = {
        {&never, Bytes({0, 0})},
        {&one, Bytes({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {&empty, Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        RecordWriter w;
        Encode(w, *c.a);
        EXPECT_EQ(Hex(w.Bytes), Hex(c.bytes));
        DynArray<int32_t> back = Sized<int32_t>({5, 6});
        RecordReader r(w.Bytes);
        ASSERT_TRUE(Decode(r, back));
        EXPECT_EQ(back.Sized, c.a->Sized);
        EXPECT_EQ(back.Items, c.a->Items);
        EXPECT_EQ(r.Left(), 0u);
    }
}

TEST(RecordCodecArray, BadHeadersFailAndLeaveTheArray)
{
    const std::string cases[] = {
        Bytes({2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), // two dimensions
        Bytes({0xFF, 0xFF}),                                           // dimension count -1
        Bytes({1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0}),             // lower bound 1
        Bytes({1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}),             // element count -1
        Bytes({1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}),             // far more elements than bytes
        Bytes({1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}),             // one element short
        Bytes({1, 0, 1, 0, 0}),                                        // header cut short
    };
    for (const auto& b : cases) {
        DynArray<int32_t> a = Sized<int32_t>({42});
        RecordReader r(b);
        EXPECT_FALSE(Decode(r, a)) << Hex(b);
        EXPECT_EQ(a, Sized<int32_t>({42}));
    }
}

TEST(RecordCodecRecords, PlainRecordsAreTheirFieldsInOrder)
{
    SumnailDBRec s;
    SetMagic(s.Magic, "KVSM");
    s.Data.Count = 1;
    s.Data.Recs.Sized = true;
    s.Data.Recs.Items = {SumnailRec{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
    PicInfoDBRec p;
    SetMagic(p.Magic, "KVFP");
    p.Data.Count = 1;
    p.Data.Recs.Sized = true;
    p.Data.Recs.Items = {PicInfoRec{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -2}};
    struct Case {
        std::string bytes;
        int fields;
    };
    const Case cases[] = {{EncodeRecord(s), 10}, {EncodeRecord(p), 15}};
    for (const auto& c : cases) {
        ASSERT_EQ(c.bytes.size(), 22u + 4u * c.fields);
        for (int i = 0; i < c.fields; ++i) {
            int32_t v;
            std::memcpy(&v, c.bytes.data() + 22 + 4 * i, 4);
            EXPECT_EQ(v, i == 14 ? -2 : i + 1) << i;
        }
    }
    EXPECT_EQ(Hex(EncodeRecord(p).substr(22 + 56, 4)), "FE FF FF FF");
}

TEST(RecordCodecRecords, EveryRecordRoundTripsToTheSameBytes)
{
    const auto [d, s, f, i, x, p] = SampleCatalogue();
    auto check = [](const auto& rec) {
        using Rec = std::decay_t<decltype(rec)>;
        const std::string bytes = EncodeRecord(rec);
        Rec back;
        ASSERT_TRUE(DecodeRecord(bytes, back));
        EXPECT_TRUE(back == rec);
        EXPECT_EQ(EncodeRecord(back), bytes);
    };
    check(d);
    check(s);
    check(f);
    check(i);
    check(x);
    check(p);
    OldDataBaseRec old;
    SetMagic(old.Magic, "KVSY");
    old.Stamp = {0, 1, 4, 9};
    old.PicTypes = d.PicTypes;
    old.Folders = d.Folders;
    old.Albums = d.Albums;
    check(old);
}

TEST(RecordCodecRecords, MainRecordLayout)
{
    DataBaseRec d = SampleDataBase();
    d.FolderListPos = "写真";
    const std::string b = EncodeRecord(d);
    EXPECT_EQ(b.substr(0, 4), "KVSY");
    EXPECT_EQ(Hex(b.substr(4, 4)), "00 01 05 00");
    EXPECT_EQ(b[8 + 3 * 4], 7); // third reserved integer
    EXPECT_EQ(Hex(b.substr(40, 6)), "04 00 8E CA 90 5E");
    // Seven reserved texts (the last one "予備"), then the picture-type count.
    EXPECT_EQ(Hex(b.substr(46, 12)), "00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(Hex(b.substr(58, 6)), "04 00 97 5C 94 F5");
    EXPECT_EQ(Hex(b.substr(64, 4)), "03 00 00 00");
}

// A record read from damaged bytes fails and leaves the record that was there.
TEST(RecordCodecRecords, TruncatedOrGarbledFilesFailCleanly)
{
    const FileInfoDBRec sample = SampleFileInfoDB();
    const std::string good = EncodeRecord(sample);
    FileInfoDBRec keep = SampleFileInfoDB();
    keep.Data.Recs[0].FileTitle = "元のまま";
    const FileInfoDBRec before = keep;
    for (size_t n = 0; n < good.size(); ++n) {
        ASSERT_FALSE(DecodeRecord(std::string_view(good).substr(0, n), keep)) << n;
        ASSERT_TRUE(keep == before);
    }
    // Field offsets in the sample: table count at 8, array header at 12, first element at 22
    // (FID, KeyCount at 26, its array header at 30).
    auto patched = [&](size_t at, std::initializer_list<int> b) {
        std::string s = good;
        size_t k = at;
        for (int v : b) s[k++] = static_cast<char>(v);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"table count above its array", patched(8, {4, 0, 0, 0})},
        {"negative table count", patched(8, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"element count beyond the file", patched(14, {0x00, 0x00, 0x00, 0x10})},
        {"two dimensions", patched(12, {2, 0})},
        {"keyword count above its array", patched(26, {9, 0, 0, 0})},
        {"keyword array of -1 elements", patched(32, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"memo longer than the file", patched(22 + 8 + 10 + 12, {0xFF, 0x7F})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(DecodeRecord(c.bytes, keep)) << c.what;
        EXPECT_TRUE(keep == before) << c.what;
    }
    // The same bytes undamaged read fine: the patches above hit what they name.
    ASSERT_TRUE(DecodeRecord(good, keep));
    EXPECT_TRUE(keep == sample);
}

TEST(RecordCodecRecords, CountsInsideElementsMustFitTheirArrays)
{
    const DataBaseRec sample = SampleDataBase();
    struct Case {
        const char* what;
        void (*damage)(DataBaseRec&);
    };
    const Case cases[] = {
        {"pattern count", [](DataBaseRec& d) { d.PicTypes.Recs[0].nSfx = 5; }},
        {"excluded-program count", [](DataBaseRec& d) { d.PicTypes.Recs[1].nNoProg = 2; }},
        {"album folder count", [](DataBaseRec& d) { d.Albums.Recs[0].nDID = 4; }},
        {"album folder count below 0", [](DataBaseRec& d) { d.Albums.Recs[0].nDID = -1; }},
        {"folder table count", [](DataBaseRec& d) { d.Folders.Count = 5; }},
        {"volume table count without an array", [](DataBaseRec& d) {
             d.Volumes.Recs.Erase();
             d.Volumes.Count = 1;
         }},
    };
    for (const auto& c : cases) {
        DataBaseRec bad = sample;
        c.damage(bad);
        DataBaseRec keep = sample;
        EXPECT_FALSE(DecodeRecord(EncodeRecord(bad), keep)) << c.what;
        EXPECT_TRUE(keep == sample) << c.what;
    }
}

namespace {

// A source that hands out at most `piece` bytes per call, like a slow pipe.
RecordReader::Source Trickle(const std::string& bytes, size_t piece, size_t* pos)
{
    return [&bytes, piece, pos](char* out, size_t n) -> size_t {
        const size_t k = std::min({n, piece, bytes.size() - *pos});
        std::memcpy(out, bytes.data() + *pos, k);
        *pos += k;
        return k;
    };
}

FileDBRec LargeFileDB(int n)
{
    FileDBRec f = SampleFileDB();
    f.Data.Count = n;
    f.Data.Recs.ReDim(n + 100);
    for (int i = 0; i < n; ++i) {
        f.Data.Recs[i].FID = i;
        f.Data.Recs[i].FileName = i % 5 ? "IMG_" + std::to_string(i) + ".JPG" : "写真" + std::to_string(i) + ".jpg";
        f.Data.Recs[i].FileDate = i;
    }
    f.Data.Recs[n / 2].FileName = std::string(32000, 'w'); // a text that spans several pieces
    return f;
}

} // namespace

TEST(RecordCodecStream, PiecewiseReadingMatchesReadingFromMemory)
{
    const FileDBRec large = LargeFileDB(20000);
    PicInfoDBRec pics = SamplePicInfoDB();
    pics.Data.Recs.ReDim(30000); // a plain array larger than the reader's buffer
    pics.Data.Recs[29999].SID = 77;
    const std::string files = EncodeRecord(large), infos = EncodeRecord(SampleFileInfoDB()),
                      main = EncodeRecord(SampleDataBase()), plain = EncodeRecord(pics);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
        size_t pos = 0;
        FileDBRec f;
        RecordReader r1(Trickle(files, piece, &pos), files.size());
        ASSERT_TRUE(Decode(r1, f)) << piece;
        EXPECT_TRUE(f == large) << piece;
        EXPECT_EQ(r1.Left(), 0u);
        pos = 0;
        FileInfoDBRec i;
        RecordReader r2(Trickle(infos, piece, &pos), infos.size());
        ASSERT_TRUE(Decode(r2, i));
        EXPECT_TRUE(i == SampleFileInfoDB());
        pos = 0;
        DataBaseRec d;
        RecordReader r3(Trickle(main, piece, &pos), main.size());
        ASSERT_NE(r3.Peek(8), nullptr);
        ASSERT_TRUE(Decode(r3, d));
        EXPECT_TRUE(d == SampleDataBase());
        pos = 0;
        PicInfoDBRec p;
        RecordReader r4(Trickle(plain, piece, &pos), plain.size());
        ASSERT_TRUE(Decode(r4, p));
        EXPECT_TRUE(p == pics);
    }
}

TEST(RecordCodecStream, InputEndingBeforeItsSizeFails)
{
    // The file was cut after its size was taken: the declared total is never reached.
    const std::string files = EncodeRecord(LargeFileDB(3000));
    for (size_t cut : {size_t{5}, size_t{30}, files.size() / 2, files.size() - 1}) {
        const std::string shortened = files.substr(0, cut);
        size_t pos = 0;
        FileDBRec f = SampleFileDB();
        RecordReader r(Trickle(shortened, 1000, &pos), files.size());
        EXPECT_FALSE(Decode(r, f)) << cut;
        EXPECT_TRUE(f == SampleFileDB());
    }
}

TEST(RecordCodecStream, WriterInPiecesGivesTheSameBytes)
{
    const FileDBRec large = LargeFileDB(5000);
    const std::string whole = EncodeRecord(large);
    for (size_t chunk : {size_t{1}, size_t{100}, size_t{65536}}) {
        std::string out;
        RecordWriter w(
            [&out](const char* p, size_t n) {
                out.append(p, n);
                return true;
            },
            chunk);
        Encode(w, large);
        ASSERT_TRUE(w.Flush());
        EXPECT_TRUE(out == whole) << chunk;
    }
    // A sink that fails is remembered and nothing more goes out.
    int calls = 0;
    RecordWriter w(
        [&calls](const char*, size_t) {
            ++calls;
            return false;
        },
        100);
    Encode(w, large);
    EXPECT_FALSE(w.Flush());
    EXPECT_TRUE(w.Failed());
    EXPECT_EQ(calls, 1);
}

namespace {

// A file table's bytes with one element for each stored name (its bytes as they are, so that
// bytes the writer never makes can be stored too): FID i, file size 1000 + i, the dates i + 0.5.
std::string FileTableBytes(const std::vector<std::string>& names)
{
    RecordWriter w;
    w.Raw("KVFM", 4);
    w.Raw("\x00\x01\x05\x00", 4);
    const int32_t n = static_cast<int32_t>(names.size());
    w.Put(n);
    w.Put(int16_t{1});
    w.Put(n);
    w.Put(int32_t{0});
    for (int32_t i = 0; i < n; ++i) {
        w.Put(i);
        w.Put(int32_t{7});
        w.Put(static_cast<int16_t>(names[i].size()));
        w.Raw(names[i].data(), names[i].size());
        w.Put(1000 + i);
        for (int d = 0; d < 4; ++d) w.Put(i + 0.5);
        for (int k = 0; k < 4; ++k) w.Put(int32_t{k});
    }
    return w.Bytes;
}

} // namespace

// Reading from memory, reading elements that straddle the end of a stream reader's buffer,
// and the text codec's own decoding agree on every kind of stored name (the reader sets short
// ASCII names itself and hands the rest to the codec).
TEST(RecordCodecStream, FileNamesReadAlikeInEveryPath)
{
    const std::string bom = "\xEF\xBB\xBF";
    std::string longKanji;
    for (int i = 0; i < 16000; ++i) longKanji += "\x88\x9F"; // 亜
    struct Case {
        std::string stored;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"IMG_0001.JPG", "IMG_0001.JPG"},
        {"IMG_20240101_123456789.jpeg", "IMG_20240101_123456789.jpeg"}, // past the short-string size
        {"\xB6\xD2\xD7.jpg", "ｶﾒﾗ.jpg"},                                // half-width katakana
        {"\x8E\xCA\x90\x5E", "写真"},
        {"\x89\xC4\x82\xCC\x8A\x43_01.jpg", "夏の海_01.jpg"},
        {"a\x81", "a\uFFFD"},         // lead byte cut off at the end
        {"\x81\x20x", "\uFFFD x"},    // lead byte before a byte that is no trail
        {"a\xFF" "b", "a\uFFFD" "b"}, // a byte that is no character
        {bom + "caf\xC3\xA9 \xF0\x9F\x98\x80.jpg", "café 😀.jpg"}, // kept as UTF-8
        {bom + "a\xC3", "a\uFFFD"},   // broken UTF-8 after the mark
        {bom, ""},
        {longKanji, ""},
        {std::string(32767, 'x'), std::string(32767, 'x')},
        {std::string(65535, 'y'), std::string(65535, 'y')}, // the longest count a file can hold
    };
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(c.stored);
    // Names of all lengths cut from the cases, more than the stream reader's buffer holds, so
    // that elements straddle the ends of its buffer at many places.
    for (int i = 0; i < 20000; ++i) names.push_back(cases[i % cases.size()].stored.substr(0, i % 40));
    for (const auto& c : cases) names.push_back(c.stored);
    const std::string bytes = FileTableBytes(names);
    ASSERT_GT(bytes.size(), 4 * RecordReader::kMaxTake + 256 * 1024);

    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string expected = cases[i].stored == longKanji ? platform::DecodeField(longKanji) : cases[i].text;
        EXPECT_EQ(platform::DecodeField(cases[i].stored), expected) << i;
    }
    EXPECT_EQ(platform::DecodeField(longKanji).size(), 16000u * 3);

    const auto check = [&](const FileDBRec& f, const std::string& how) {
        ASSERT_EQ(f.Data.Recs.Size(), names.size()) << how;
        for (size_t i = 0; i < names.size(); ++i) {
            const FileRec& e = f.Data.Recs[i];
            ASSERT_EQ(e.FileName, platform::DecodeField(names[i])) << how << " element " << i;
            ASSERT_EQ(e.FID, static_cast<int32_t>(i)) << how;
            ASSERT_EQ(e.DID, 7) << how;
            ASSERT_EQ(e.FileSize, 1000 + static_cast<int32_t>(i)) << how;
            ASSERT_EQ(e.UseDate, i + 0.5) << how;
            ASSERT_EQ(e.Reserved3, 3) << how;
        }
    };
    FileDBRec inMemory;
    ASSERT_TRUE(DecodeRecord(bytes, inMemory));
    check(inMemory, "memory");
    for (size_t piece : {size_t{1}, size_t{61}, size_t{4096}}) {
        size_t pos = 0;
        FileDBRec streamed;
        RecordReader r(Trickle(bytes, piece, &pos), bytes.size());
        ASSERT_TRUE(Decode(r, streamed)) << piece;
        check(streamed, "pieces of " + std::to_string(piece));
    }
    // An element cut anywhere fails the table.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 53, bytes.size() - 60}) {
        FileDBRec f;
        EXPECT_FALSE(DecodeRecord(std::string_view(bytes).substr(0, cut), f)) << cut;
    }
}
