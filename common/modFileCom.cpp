/*
 * Tests names and paths before a file or folder is made or renamed, and words refusals and disk
 * errors as text for messages. InPlaceNameRefusal ties the pieces together: it puts the offending
 * character from DiskNameRefusal into a sentence and uses the two existence tests to spot a clash.
 * The functions keep no state here, so they may be called in any order.
 */
#include "modFileCom.h"

#include "DiskAccess.h"
#include "modStdLib.h"

#include "HostFile.h"

#include <QString>

#include <cerrno>
#include <cstdio>

bool DiskFileExist(std::string_view path) { return IsFileExist(path); }

bool DiskDirExist(std::string_view path) { return IsDirExist(path); }

namespace {

// A control character (U+0000 to U+001F, U+007F to U+009F): a Linux disk takes it in a name, but
// nobody means one there, and it breaks the name over lines in every label and message.
bool HasControlCharacter(std::string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < name.size()) {
            const auto d = static_cast<unsigned char>(name[i + 1]);
            if (d >= 0x80 && d <= 0x9F) return true;
        }
    }
    return false;
}

} // namespace

int16_t DiskNameCheck(std::string_view name)
{
    const int16_t code = CheckFileName(name);
    // Only an accepted name (3) is lowered to 0; any other code of CheckFileName passes through
    // unchanged.
    return code == 3 && HasControlCharacter(name) ? 0 : code;
}

std::string DiskNameRefusal(std::string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        switch (c) {
        case '\\': case ':': case '/': case '*': case '?': case '"': case '<': case '>': case '|':
            return std::string(1, static_cast<char>(c));
        default:
            break;
        }
        // U+2400 + code, and U+2421 for DEL: three bytes E2 90 xx.
        if (c < 0x20) return std::string{'\xE2', '\x90', static_cast<char>(0x80 + c)};
        if (c == 0x7F) return "\xE2\x90\xA1";
        if (c == 0xC2 && i + 1 < name.size()) {
            const auto d = static_cast<unsigned char>(name[i + 1]);
            if (d >= 0x80 && d <= 0x9F) {
                char code[8];
                // The second byte equals the code point in this range: C2 85 gives d = 0x85 and
                // the text "U+0085".
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(d));
                return code;
            }
        }
    }
    return {};
}

std::string InPlaceNameRefusal(std::string_view what, const std::string& folder, const std::string& oldName,
                               const std::string& newName, std::string_view written)
{
    constexpr qsizetype kMaxPath = 255;
    // The two are joined as they stand, so folder must already end with its separator.
    const std::string full = folder + newName;
    if (newName.empty()) return std::string(what) + "を入力して下さい。";
    if (const std::string refused = DiskNameRefusal(written); !refused.empty())
        return std::string(what) + "には " + refused + " この文字は使えません。";
    // QString counts UTF-16 units, so a kana counts once though it takes three bytes in UTF-8.
    if (QString::fromStdString(full).size() > kMaxPath) return std::string(what) + "はフルパスで255文字以下でなければなりません。";
    // An unchanged name skips the disk tests, which would otherwise find the entry itself and
    // refuse it.
    if (FileNameComp(newName, oldName) != 0 && (DiskFileExist(full) || DiskDirExist(full)))
        return "指定された名前は既に存在しています。";
    return {};
}

bool DiskMakeDir(std::string_view path)
{
    try {
        // A read-only volume, a path without a host form and an exception all count as failure,
        // hence true.
        if (kvdisk::VolumeReadOnly(path)) return true;
        const std::string host = kvdisk::Host(path);
        return host.empty() || platform::host::MakeFolder(host) != 0;
    } catch (...) {
        return true;
    }
}

std::string DiskErrorText(int error)
{
    switch (error) {
    case 0: return {};
    case ENOENT:
    case ENOTDIR: return "パスが見つかりません。";
    case EACCES:
    case EPERM:
    case EROFS: return "書き込みできません。";
    case ENOSPC:
    case EDQUOT: return "ディスクの空き容量が不足しています。";
    case ENOMEM: return "メモリが不足しています。";
    case EIO: return "デバイス I/O エラーです。";
    default: return "パス/ファイル アクセス エラーです。";
    }
}
