// The text of a settings file in QSettings' INI form, changed key by key. A save changes the
// lines of its own keys and leaves every other line as it stands, so that values of any type
// another writer put there (lists, byte arrays, typed values, comments) stay byte for byte.
// Keys are read as QSettings reads them: "[Section]" headers ("[General]" the top level),
// "%XX" and "%UXXXX" escapes and "\\" between sub-keys in names, quoted values that may go on
// over line breaks, ";" comments.
#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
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
    QHash<QString, std::vector<At>> where_;
};

} // namespace platform
