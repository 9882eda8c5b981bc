#include "TextCodec.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr uint16_t kNoForm = 0xFFFF;
constexpr char32_t kNoChar = 0xFFFFFFFF;

// The tables keep a character's UTF-8 bytes in a word whose lowest byte comes first in memory.
static_assert(std::endian::native == std::endian::little, "the UTF-8 words are little-endian");

// One conversion of `in` through cd from a reset state; the bytes read and written, and
// whether it stopped at a byte sequence it refuses (the other stops: the input's end, and
// any other error, told apart by `failed`).
struct Converted {
    size_t read = 0;
    size_t written = 0;
    bool refused = false;
    bool failed = false;
};

Converted Convert(iconv_t cd, const char* in, size_t inSize, char* out, size_t outSize)
{
    char* ip = const_cast<char*>(in);
    size_t il = inSize;
    char* op = out;
    size_t ol = outSize;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool stopped = iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1);
    Converted c;
    c.read = inSize - il;
    c.written = outSize - ol;
    c.refused = stopped && (errno == EILSEQ || errno == EINVAL);
    c.failed = (stopped && !c.refused) || (!stopped && il != 0);
    return c;
}

// A CP932 byte that begins a pair.
bool IsLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kTrails = 0xFD - kFirstTrail;

// The characters the pairs of one lead byte decode to, kNoChar for a pair that is none, in
// one conversion of the whole row: CP932 has no shift state, so iconv reads the row as it
// reads each pair alone, and a pair it refuses is passed over. False, the row unfinished,
// when iconv reads it any other way than two bytes a character.
bool DecodeRow(iconv_t dec, unsigned lead, std::array<char32_t, kTrails>& row)
{
    char in[2 * kTrails];
    for (unsigned t = 0; t < kTrails; ++t) {
        in[2 * t] = static_cast<char>(lead);
        in[2 * t + 1] = static_cast<char>(kFirstTrail + t);
    }
    char out[4 * kTrails];
    for (size_t done = 0; done < kTrails;) {
        const Converted c = Convert(dec, in + 2 * done, 2 * (kTrails - done), out, sizeof out);
        if (c.failed || c.read % 2 != 0 || c.written != 2 * c.read) return false;
        const auto* u = reinterpret_cast<const unsigned char*>(out);
        for (size_t i = 0; i < c.read / 2; ++i, u += 4)
            row[done + i] = static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 | static_cast<uint32_t>(u[3]) << 24);
        done += c.read / 2;
        if (!c.refused) return done == kTrails;
        row[done++] = kNoChar;
    }
    return true;
}

// How many characters go to iconv in one conversion when their codes are asked.
constexpr size_t kEncodeChunk = 512;

// The code iconv writes each of n characters as, kNoForm where it refuses one, in one
// conversion of them all: its output tells a pair from a single byte by the lead byte. False
// when the output does not come apart into one code a character.
bool EncodeChunk(iconv_t enc, const char32_t* chars, size_t n, uint16_t* codes)
{
    char in[4 * kEncodeChunk];
    for (size_t i = 0; i < n; ++i)
        for (size_t b = 0; b < 4; ++b) in[4 * i + b] = static_cast<char>(chars[i] >> (8 * b)); // UTF-32LE
    // Room for two bytes a character and some, so that a longer form shows as a misfit.
    char out[2 * kEncodeChunk + 16];
    for (size_t done = 0; done < n;) {
        const Converted c = Convert(enc, in + 4 * done, 4 * (n - done), out, sizeof out);
        if (c.failed || c.read % 4 != 0) return false;
        const auto* o = reinterpret_cast<const unsigned char*>(out);
        size_t k = 0;
        for (size_t i = done; i < done + c.read / 4; ++i) {
            if (k >= c.written) return false;
            if (IsLeadByte(o[k])) {
                if (k + 1 >= c.written) return false;
                codes[i] = static_cast<uint16_t>(o[k] << 8 | o[k + 1]);
                k += 2;
            } else {
                codes[i] = o[k++];
            }
        }
        if (k != c.written) return false;
        done += c.read / 4;
        if (!c.refused) return done == n;
        codes[done++] = kNoForm;
    }
    return true;
}

// The same, a character at a time.
void EncodeEach(iconv_t enc, const char32_t* chars, size_t n, uint16_t* codes)
{
    for (size_t i = 0; i < n; ++i) {
        char in[4];
        for (size_t b = 0; b < 4; ++b) in[b] = static_cast<char>(chars[i] >> (8 * b));
        unsigned char out[8];
        const Converted c = Convert(enc, in, 4, reinterpret_cast<char*>(out), sizeof out);
        codes[i] = kNoForm;
        if (c.refused || c.failed) continue;
        if (c.written == 1) codes[i] = out[0];
        if (c.written == 2 && IsLeadByte(out[0])) codes[i] = static_cast<uint16_t>(out[0] << 8 | out[1]);
    }
}

// The UTF-8 bytes of one code point in one little-endian word, unused bytes 0.
uint32_t Utf8Word(char32_t cp)
{
    if (cp < 0x80) return cp;
    if (cp < 0x800) return (0xC0 | cp >> 6) | (0x80 | (cp & 0x3F)) << 8;
    if (cp < 0x10000) return (0xE0 | cp >> 12) | (0x80 | (cp >> 6 & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16;
    return (0xF0 | cp >> 18) | (0x80 | (cp >> 12 & 0x3F)) << 8 | (0x80 | (cp >> 6 & 0x3F)) << 16 | (0x80 | (cp & 0x3F)) << 24;
}

// The code page as two tables, built once from iconv "CP932" so that measuring and converting
// never pay for a conversion per call. A character has a CP932 form only when its bytes decode
// back to the same character: iconv maps a few characters one way only (U+00A5 to 5C, U+2014 to
// 815C, U+301C to 8160, ...), and taking those would silently change a name when it is read back.
struct Cp932Tables {
    // The CP932 code of a BMP code point (a single byte below 0x100), kNoForm when it has none.
    uint16_t Code(char32_t cp) const { return encodeFlipped[cp] ^ kNoForm; }

    // The codes with every bit flipped, so that the zero of a page never written stands for
    // "no form" and the plane's pages without a CP932 character cost nothing.
    std::array<uint16_t, 0x10000> encodeFlipped;
    // The UTF-8 bytes each code decodes to, so that decoding copies bytes instead of encoding
    // every character: the bytes of the sequence in memory order, the rest zero. A pair that
    // is no character is 0; a single byte that is none is U+FFFD.
    std::array<uint32_t, 0x100> singleUtf8;
    std::array<uint32_t, 0x10000> dbcsUtf8; // lead << 8 | trail

    // Built in static storage, which is zero until written: the rows of bytes that lead no
    // pair stay 0 without a write (and their pages without a cost until some text reads one).
    Cp932Tables()
    {
        std::array<char32_t, 0x100> single;
        single.fill(kNoChar);
        for (char32_t c = 0; c < 0x80; ++c) {
            encodeFlipped[c] = static_cast<uint16_t>(c ^ kNoForm);
            single[c] = c;
        }
        iconv_t dec = iconv_open("UTF-32LE", "CP932");
        iconv_t enc = iconv_open("CP932", "UTF-32LE");
        if (dec != reinterpret_cast<iconv_t>(-1) && enc != reinterpret_cast<iconv_t>(-1)) Fill(dec, enc, single);
        if (dec != reinterpret_cast<iconv_t>(-1)) iconv_close(dec);
        if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
        for (unsigned b = 0; b < 0x100; ++b) singleUtf8[b] = Utf8Word(single[b] == kNoChar ? kReplacement : single[b]);
    }

private:
    void Fill(iconv_t dec, iconv_t enc, std::array<char32_t, 0x100>& single)
    {
        // The character one code alone decodes to, kNoChar when it is not exactly one.
        auto decodeBytes = [&](const unsigned char* b, size_t n) -> char32_t {
            char out[8];
            const Converted c = Convert(dec, reinterpret_cast<const char*>(b), n, out, sizeof out);
            if (c.refused || c.failed || c.written != 4) return kNoChar;
            const auto* u = reinterpret_cast<const unsigned char*>(out);
            return static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 | static_cast<uint32_t>(u[3]) << 24);
        };
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const unsigned char byte = static_cast<unsigned char>(b);
            single[b] = decodeBytes(&byte, 1);
        }
        // Only a character some code decodes to can pass the check below: the others are not
        // asked (nine in ten of the plane).
        std::vector<bool> decoded(0x10000, false);
        for (const char32_t c : single)
            if (c < 0x10000) decoded[c] = true;
        std::array<char32_t, kTrails> row;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(lead)) continue;
            if (!DecodeRow(dec, lead, row)) {
                for (unsigned t = 0; t < kTrails; ++t) {
                    const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(kFirstTrail + t)};
                    row[t] = decodeBytes(pair, 2);
                }
            }
            for (unsigned t = 0; t < kTrails; ++t) {
                if (row[t] == kNoChar) continue;
                dbcsUtf8[lead << 8 | (kFirstTrail + t)] = Utf8Word(row[t]);
                if (row[t] < 0x10000) decoded[row[t]] = true;
            }
        }
        // Their codes, asked a chunk of characters at a time, each kept only when it decodes
        // back to its character.
        char32_t chars[kEncodeChunk];
        uint16_t codes[kEncodeChunk];
        size_t n = 0;
        const auto settle = [&] {
            if (!EncodeChunk(enc, chars, n, codes)) EncodeEach(enc, chars, n, codes);
            for (size_t i = 0; i < n; ++i) {
                const char32_t cp = chars[i];
                const uint16_t code = codes[i];
                if (code == kNoForm) continue;
                if (code < 0x100 ? single[code] == cp : dbcsUtf8[code] == Utf8Word(cp))
                    encodeFlipped[cp] = static_cast<uint16_t>(code ^ kNoForm);
            }
            n = 0;
        };
        for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
            if (!decoded[cp] || (cp >= 0xD800 && cp < 0xE000)) continue;
            chars[n++] = cp;
            if (n == kEncodeChunk) settle();
        }
        if (n > 0) settle();
    }
};

const Cp932Tables& Tables()
{
    static const Cp932Tables t;
    return t;
}

uint16_t Cp932Code(char32_t cp)
{
    return cp < 0x10000 ? Tables().Code(cp) : kNoForm;
}

// Length of the valid UTF-8 sequence at pos, 0 when the byte there starts none.
size_t ValidSequenceAt(std::string_view s, size_t pos, char32_t* cp)
{
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(pos);
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    size_t n;
    char32_t v;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2, v = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, v = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, v = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - pos < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(pos + i) & 0xC0) != 0x80) return 0;
        v = v << 6 | (b(pos + i) & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return 0;
    *cp = v;
    return n;
}

// ValidSequenceAt for a byte at or above 0x80, with the two- and three-byte forms of nearly
// every Japanese text decoded in line.
inline size_t NonAsciiSequenceAt(std::string_view s, size_t pos, char32_t* cp)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    const size_t left = s.size() - pos;
    // E0 and ED take narrower second bytes (no overlong forms, no surrogates): left to the full
    // check.
    if (p[0] >= 0xE1 && p[0] <= 0xEF && p[0] != 0xED && left >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        *cp = static_cast<char32_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
        return 3;
    }
    if (p[0] >= 0xC2 && p[0] <= 0xDF && left >= 2 && (p[1] & 0xC0) == 0x80) {
        *cp = static_cast<char32_t>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
        return 2;
    }
    return ValidSequenceAt(s, pos, cp);
}

// Where the first byte that starts no valid UTF-8 sequence is; the text's size when none does.
size_t FirstInvalidUtf8(std::string_view s)
{
    const auto* const b = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        // ASCII eight bytes at a time.
        uint64_t w;
        while (s.size() - i >= 8 && (std::memcpy(&w, b + i, 8), (w & 0x8080808080808080ull) == 0)) i += 8;
        if (i == s.size()) break;
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const size_t n = NonAsciiSequenceAt(s, i, &cp);
        if (n == 0) return i;
        i += n;
    }
    return s.size();
}

// Valid UTF-8 as it is; every byte that starts no valid sequence becomes U+FFFD.
std::string SanitizeUtf8(std::string_view s)
{
    // Nearly every text is valid: it is copied whole, and only a text with a bad byte is
    // rebuilt, from that byte on.
    size_t i = FirstInvalidUtf8(s);
    if (i == s.size()) return std::string(s);
    std::string out;
    out.reserve(s.size() + 2);
    out.append(s.substr(0, i));
    while (i < s.size()) {
        char32_t cp;
        const size_t n = ValidSequenceAt(s, i, &cp);
        if (n == 0) {
            AppendUtf8(out, kReplacement);
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Texts up to this many bytes (every catalogue name and most memos) decode on the stack and
// reach their string in one exact allocation.
constexpr size_t kSmallText = 512;

// CP932 → UTF-8 into `out`, which holds at least 3 * size + 4 bytes; returns the bytes written.
size_t DecodeCp932Into(std::string_view cp932, char* out)
{
    const Cp932Tables& t = Tables();
    const auto* p = reinterpret_cast<const unsigned char*>(cp932.data());
    const auto* const end = p + cp932.size();
    char* o = out;
    while (p < end) {
        // Runs of kana and kanji: pairs that become three bytes. The output moves by a constant
        // here, so the next character need not wait for this one's table load.
        while (end - p >= 2) {
            const uint32_t w = t.dbcsUtf8[p[0] << 8 | p[1]];
            if ((w & 0xF0) != 0xE0) break;
            std::memcpy(o, &w, 4);
            o += 3;
            p += 2;
        }
        if (p == end) break;
        const unsigned char c = *p;
        if (c < 0x80) {
            // Runs of ASCII, common in names, go eight bytes at a time.
            while (end - p >= 8) {
                uint64_t v;
                std::memcpy(&v, p, 8);
                if (v & 0x8080808080808080ull) break;
                std::memcpy(o, &v, 8);
                p += 8;
                o += 8;
            }
            while (p < end && *p < 0x80) *o++ = static_cast<char>(*p++);
            continue;
        }
        uint32_t w = end - p >= 2 ? t.dbcsUtf8[c << 8 | p[1]] : 0;
        if (w) {
            p += 2;
        } else {
            // Not a pair: a single-byte character, or one undecodable byte (the next byte is read
            // again on its own, so an ASCII byte after a broken lead byte is kept).
            w = t.singleUtf8[c];
            ++p;
        }
        std::memcpy(o, &w, 4);
        const unsigned char lead = static_cast<unsigned char>(w);
        o += 1 + (lead >= 0xC0) + (lead >= 0xE0) + (lead >= 0xF0);
    }
    return static_cast<size_t>(o - out);
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t DecodeUtf8At(std::string_view utf8, size_t pos, size_t* len)
{
    if (pos >= utf8.size()) {
        if (len) *len = 0;
        return 0;
    }
    char32_t cp;
    size_t n = ValidSequenceAt(utf8, pos, &cp);
    if (n == 0) {
        cp = static_cast<unsigned char>(utf8[pos]);
        n = 1;
    }
    if (len) *len = n;
    return cp;
}

bool IsValidUtf8(std::string_view bytes) { return FirstInvalidUtf8(bytes) == bytes.size(); }

bool AppendCp932(std::string& out, std::string_view utf8)
{
    // No character takes more bytes in CP932 than in UTF-8 (a pair stands for two or three
    // UTF-8 bytes, '?' for an unencodable one of two to four, or for a lone bad byte), so the
    // text's own size holds the result and the bytes go in without a check each.
    bool all = true;
    const size_t start = out.size();
    out.resize(start + utf8.size());
    char* o = out.data() + start;
    const char* const in = utf8.data();
    const Cp932Tables& t = Tables();
    const size_t n = utf8.size();
    const auto* const u = reinterpret_cast<const unsigned char*>(in);
    for (size_t i = 0; i < n;) {
        // A run of kana and kanji, three UTF-8 bytes each (E0 and ED, which take narrower
        // second bytes, are left to the full check below, as is a character without a form).
        while (n - i >= 3 && u[i] >= 0xE1 && u[i] <= 0xEF && u[i] != 0xED && (u[i + 1] & 0xC0) == 0x80 && (u[i + 2] & 0xC0) == 0x80) {
            const uint16_t code = t.Code((u[i] & 0x0F) << 12 | (u[i + 1] & 0x3F) << 6 | (u[i + 2] & 0x3F));
            if (code == kNoForm) break;
            if (code < 0x100) {
                *o++ = static_cast<char>(code);
            } else {
                *o++ = static_cast<char>(code >> 8);
                *o++ = static_cast<char>(code & 0xFF);
            }
            i += 3;
        }
        if (i == n) break;
        if (u[i] < 0x80) {
            // A run of ASCII: eight bytes at a time, then byte by byte up to its end.
            uint64_t w;
            while (n - i >= 8 && (std::memcpy(&w, in + i, 8), (w & 0x8080808080808080ull) == 0)) {
                std::memcpy(o, &w, 8);
                o += 8;
                i += 8;
            }
            while (i < n && static_cast<unsigned char>(in[i]) < 0x80) *o++ = in[i++];
            continue;
        }
        char32_t cp;
        const size_t n = NonAsciiSequenceAt(utf8, i, &cp);
        // A lone invalid byte has no form.
        const uint16_t code = n == 0 ? kNoForm : cp < 0x10000 ? t.Code(cp) : kNoForm;
        i += n == 0 ? 1 : n;
        if (code == kNoForm) {
            *o++ = '?';
            all = false;
        } else if (code < 0x100) {
            *o++ = static_cast<char>(code);
        } else {
            *o++ = static_cast<char>(code >> 8);
            *o++ = static_cast<char>(code & 0xFF);
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return all;
}

std::string ToCp932(std::string_view utf8, bool* lossless)
{
    std::string out;
    const bool all = AppendCp932(out, utf8);
    if (lossless) *lossless = all;
    return out;
}

std::string FromCp932(std::string_view cp932)
{
    const size_t n = cp932.size();
    // No byte becomes more than three UTF-8 bytes (a pair at most four), and each character is
    // stored as a whole 4-byte word: 3n + 4 bytes always hold the text.
    if (n <= kSmallText) {
        char buf[3 * kSmallText + 4];
        return std::string(buf, DecodeCp932Into(cp932, buf));
    }
    std::string out(3 * n + 4, '\0');
    out.resize(DecodeCp932Into(cp932, out.data()));
    // A long text (a whole file) keeps no spare capacity twice its size.
    if (out.capacity() > 2 * out.size()) out.shrink_to_fit();
    return out;
}

bool HasCp932Form(std::string_view utf8)
{
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        const char32_t cp = DecodeUtf8At(utf8, i, &n);
        if (n == 1 || Cp932Code(cp) == kNoForm) return false;
        i += n;
    }
    return true;
}

int AnsiCharBytes(char32_t cp)
{
    return cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F) ? 1 : 2;
}

int64_t AnsiByteCount(std::string_view utf8)
{
    int64_t count = 0;
    const size_t size = utf8.size();
    for (size_t i = 0; i < size;) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ++count;
            ++i;
            continue;
        }
        size_t n;
        count += AnsiCharBytes(DecodeUtf8At(utf8, i, &n));
        i += n;
    }
    return count;
}

std::string EncodeField(std::string_view utf8)
{
    bool lossless = false;
    std::string cp = ToCp932(utf8, &lossless);
    if (lossless) return cp;
    std::string out;
    out.reserve(kBom.size() + utf8.size());
    out.append(kBom);
    out.append(SanitizeUtf8(utf8));
    return out;
}

std::string DecodeField(std::string_view bytes)
{
    if (bytes.substr(0, kBom.size()) == kBom) return SanitizeUtf8(bytes.substr(kBom.size()));
    return FromCp932(bytes);
}

std::string EncodeTextFile(std::string_view utf8)
{
    bool lossless = false;
    std::string cp = ToCp932(utf8, &lossless);
    // Readers take valid UTF-8 for UTF-8, so CP932 bytes that happen to form valid UTF-8 would
    // read back as other text: such a text is written in UTF-8 with the mark instead.
    if (lossless && (cp == utf8 || !IsValidUtf8(cp))) return cp;
    std::string out;
    out.reserve(kBom.size() + utf8.size());
    out.append(kBom);
    out.append(SanitizeUtf8(utf8));
    return out;
}

std::string DecodeTextFile(std::string_view bytes)
{
    if (bytes.substr(0, kBom.size()) == kBom) return SanitizeUtf8(bytes.substr(kBom.size()));
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return FromCp932(bytes);
}

std::string ReplaceInvalidUtf8(std::string_view bytes) { return SanitizeUtf8(bytes); }

// ---------------------------------------------------------------- names in URLs

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view head)
{
    if (text.size() < head.size()) return false;
    for (size_t i = 0; i < head.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != head[i]) return false;
    }
    return true;
}

} // namespace

std::string PercentEncode(std::string_view bytes, std::string_view kept)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                                c == '.' || c == '_' || c == '~';
        if (unreserved || (c != 0 && kept.find(ch) != std::string_view::npos)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int hi = text[i] == '%' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int lo = hi >= 0 ? HexValue(text[i + 2]) : -1;
        if (lo < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string PercentEncodeUrlPath(std::string_view bytes) { return PercentEncode(bytes, "/!$&'()*+,;=:@"); }

std::string FileUrl(std::string_view hostPath) { return "file://" + PercentEncodeUrlPath(hostPath); }

std::string HostPathOfFileUrl(std::string_view url)
{
    if (!StartsWithNoCase(url, "file://")) return {};
    std::string_view rest = url.substr(7);
    if (StartsWithNoCase(rest, "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return {};
    // A query or fragment is no part of a file's name (a "?" or "#" of a name is escaped).
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path = PercentDecode(rest);
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

std::string UriList(const std::vector<std::string>& urls)
{
    std::string out;
    for (const std::string& u : urls) out += u + "\r\n";
    return out;
}

std::vector<std::string> UriListItems(std::string_view list)
{
    std::vector<std::string> items;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        items.emplace_back(line);
    }
    return items;
}

} // namespace platform
