// The text of a settings file in QSettings' INI form, changed key by key. A save changes the
// lines of its own keys and leaves every other line as it stands, so that values of any type
// another writer put there (lists, byte arrays, typed values, comments) stay byte for byte.
// Keys are read as QSettings reads them: "[Section]" headers ("[General]" the top level),
// "%XX" and "%UXXXX" escapes and "\\" between sub-keys in names, quoted values that may go on
// over line breaks, ";" comments.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class SettingsIniText {
public:
    explicit SettingsIniText(const std::string& text);
    // Key paths are "/"-separated ("Settings/MainWin/Width"; empty parts are dropped), values
    // UTF-8 text. Set changes the key's first line in place and drops its repeats, or adds the
    // key at the end of its section (made at the end of the file when there is none).
    void Set(const std::string& path, const std::string& value);
    // The key and every key below it; every key for "". A section left without keys goes.
    void Erase(const std::string& path);
    std::string Text() const;

private:
    struct Line {
        std::string text;
        QString path;
        bool entry = false;
        bool gone = false;
    };
    struct Block {
        std::string header; // as written; "" for the lines before the first header
        QString section;    // "" for the top level
        std::vector<Line> lines;
        size_t insertAt = 0; // new keys go after the section's last entry
        bool lostEntries = false;
        bool added = false;
    };
    using At = std::pair<size_t, size_t>;

    void Drop(const At& at);

    bool bom_ = false;
    std::vector<Block> blocks_;
    QHash<QString, QVarLengthArray<At, 1>> where_; // most keys have one line
};

// The keys and values of a settings file's text, as QSettings reads them once it has read every
// section: a key found in several sections counts from the longest section name that holds
// it, and within one section (sections of one name count as one) the last line wins. The
// text is split into lines and keys once; a value is decoded when it is asked for, so that a
// big file of keys nobody reads costs one pass over its bytes.
class SettingsIniValues {
public:
    // A text of 4 GB or more holds no keys.
    explicit SettingsIniValues(std::string text);

    // The value at a key path ("Settings/MainWin/Width", "/"-separated without empty parts),
    // decoded as QSettings decodes it (a text, a list of texts, a typed "@..." value, invalid
    // for "@Invalid()"); nullopt when no line holds the key.
    std::optional<QVariant> Value(const QString& path) const;
    // The names of the keys (ChildKeys) or of the sub-groups (ChildGroups) directly below a
    // group, given as its path followed by "/" ("" for the top), sorted without repeats.
    QStringList ChildKeys(const QString& prefix) const;
    QStringList ChildGroups(const QString& prefix) const;

private:
    // One key of one section and its value's bytes in text_. A key of plain ASCII is its own
    // bytes in text_; a key that had to be decoded is UTF-16 in keyChars_. The keys lie in one
    // open-addressed table sized from the number of lines, so that a file of many keys costs a
    // few allocations and one pass.
    struct Entry {
        uint32_t section = 0;
        uint32_t keyAt = 0;
        uint32_t keySize : 31;
        uint32_t decoded : 1;
        uint32_t valueAt = 0;
        uint32_t valueSize = 0;
    };
    QString KeyText(const Entry& e) const;
    bool KeyIs(const Entry& e, QStringView key) const;
    static uint64_t Hash(uint32_t section, QStringView key);
    uint64_t HashOf(const Entry& e) const;
    // The entry of a section's key, or nullptr.
    const Entry* Find(uint32_t section, QStringView key) const;
    // Adds the key, or gives its old entry the new value (then a decoded key's chars go again).
    void Insert(const Entry& key);
    QStringList Children(const QString& prefix, bool groups) const;

    std::string text_;
    std::vector<QString> sections_; // "" or ending in "/"
    QHash<QString, uint32_t> sectionAt_;
    std::vector<char16_t> keyChars_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_; // entry index + 1, 0 for none; a power of two in size
};

} // namespace platform
