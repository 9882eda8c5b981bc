#include "TextCodec.h"

#include <iconv.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr uint16_t kNoForm = 0xFFFF;
constexpr char32_t kNoChar = 0xFFFFFFFF;

// The code page as two tables, built once from iconv "CP932" so that measuring and converting
// never pay for a conversion per call. A character has a CP932 form only when its bytes decode
// back to the same character: iconv maps a few characters one way only (U+00A5 to 5C, U+2014 to
// 815C, U+301C to 8160, ...), and taking those would silently change a name when it is read back.
struct Cp932Tables {
    std::array<uint16_t, 0x10000> encode; // BMP code point → CP932 code (single byte < 0x100)
    std::array<char32_t, 0x100> single;   // single byte → code point
    std::array<char32_t, 0x10000> dbcs;   // lead << 8 | trail → code point
    // The same two tables as the UTF-8 bytes each code decodes to, so that decoding copies bytes
    // instead of encoding every character again: the bytes of the sequence in memory order, the
    // rest zero. A pair that is no character is 0; a single byte that is none is U+FFFD.
    std::array<uint32_t, 0x100> singleUtf8;
    std::array<uint32_t, 0x10000> dbcsUtf8;
    bool ok = false;

    Cp932Tables()
    {
        encode.fill(kNoForm);
        single.fill(kNoChar);
        dbcs.fill(kNoChar);
        for (char32_t c = 0; c < 0x80; ++c) {
            encode[c] = static_cast<uint16_t>(c);
            single[c] = c;
        }
        iconv_t dec = iconv_open("UTF-32LE", "CP932");
        iconv_t enc = iconv_open("CP932", "UTF-32LE");
        if (dec == reinterpret_cast<iconv_t>(-1) || enc == reinterpret_cast<iconv_t>(-1)) {
            if (dec != reinterpret_cast<iconv_t>(-1)) iconv_close(dec);
            if (enc != reinterpret_cast<iconv_t>(-1)) iconv_close(enc);
            FillUtf8();
            return;
        }
        auto decodeBytes = [&](const unsigned char* b, size_t n) -> char32_t {
            char in[2];
            std::memcpy(in, b, n);
            char out[8];
            char* ip = in;
            size_t il = n;
            char* op = out;
            size_t ol = sizeof out;
            iconv(dec, nullptr, nullptr, nullptr, nullptr);
            if (iconv(dec, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4) return kNoChar;
            uint32_t cp;
            std::memcpy(&cp, out, 4);
            return cp;
        };
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const unsigned char byte = static_cast<unsigned char>(b);
            single[b] = decodeBytes(&byte, 1);
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead >= 0xA0 && lead < 0xE0) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                dbcs[lead << 8 | trail] = decodeBytes(pair, 2);
            }
        }
        // Only a character some code decodes to can pass the check below: the others are not
        // asked (nine in ten of the plane).
        std::vector<bool> decoded(0x10000, false);
        for (const char32_t c : single)
            if (c < 0x10000) decoded[c] = true;
        for (const char32_t c : dbcs)
            if (c < 0x10000) decoded[c] = true;
        for (uint32_t cp = 0x80; cp < 0x10000; ++cp) {
            if ((cp >= 0xD800 && cp < 0xE000) || !decoded[cp]) continue;
            char in[4];
            std::memcpy(in, &cp, 4);
            unsigned char out[8];
            char* ip = in;
            size_t il = 4;
            char* op = reinterpret_cast<char*>(out);
            size_t ol = sizeof out;
            iconv(enc, nullptr, nullptr, nullptr, nullptr);
            if (iconv(enc, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;
            const size_t n = sizeof out - ol;
            if (n == 1 && single[out[0]] == cp)
                encode[cp] = out[0];
            else if (n == 2 && dbcs[out[0] << 8 | out[1]] == cp)
                encode[cp] = static_cast<uint16_t>(out[0] << 8 | out[1]);
        }
        iconv_close(dec);
        iconv_close(enc);
        ok = true;
        FillUtf8();
    }

    void FillUtf8()
    {
        for (unsigned b = 0; b < 0x100; ++b) singleUtf8[b] = Utf8Word(single[b] == kNoChar ? kReplacement : single[b]);
        for (unsigned code = 0; code < 0x10000; ++code) dbcsUtf8[code] = dbcs[code] == kNoChar ? 0 : Utf8Word(dbcs[code]);
    }

    // The UTF-8 bytes of one code point in one little-endian word, unused bytes 0.
    static uint32_t Utf8Word(char32_t cp)
    {
        std::string bytes;
        AppendUtf8(bytes, cp);
        uint32_t w = 0;
        std::memcpy(&w, bytes.data(), bytes.size());
        return w;
    }
};

const Cp932Tables& Tables()
{
    static const std::unique_ptr<Cp932Tables> t = std::make_unique<Cp932Tables>();
    return *t;
}

uint16_t Cp932Code(char32_t cp)
{
    return cp < 0x10000 ? Tables().encode[cp] : kNoForm;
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
    const auto& encode = Tables().encode;
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        if (static_cast<unsigned char>(in[i]) < 0x80) {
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
        const uint16_t code = n == 0 ? kNoForm : cp < 0x10000 ? encode[cp] : kNoForm;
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
