// The viewer's pictures of files that no picture type reads: the file's text, or a picture
// that names the file and says it cannot be shown.
#include "fomPicViewer.h"

#include "HostFile.h"
#include "DriveTable.h"
#include "SystemColors.h"
#include "SystemServices.h"
#include "TextCodec.h"
#include "modPicIO.h"
#include "modStdLib.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>

namespace {

constexpr int32_t kSysBtnFace = platform::SysColorValue(platform::kColorBtnFace);
constexpr int32_t kSysWindow = platform::SysColorValue(platform::kColorWindow);
constexpr int32_t kSysWindowText = platform::SysColorValue(platform::kColorWindowText);

QColor ColorOf(int32_t color)
{
    const uint32_t c = platform::ResolveColor(color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// The screen's size: no text or error picture is made larger.
QSize ScreenLimit()
{
    const platform::ScreenFacts s = platform::Screen();
    return {std::max(0, s.width), std::max(0, s.height)};
}

// Bytes at the end that begin a UTF-8 sequence the cut left unfinished.
size_t UnfinishedTail(const std::string& bytes)
{
    const size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<uint8_t>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte: look further back
        const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

} // namespace

bool IsViewerTextName(const std::string& path)
{
    std::string ext = PathExt(path);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<const char*, 9> kText = {"txt", "text", "c", "cpp", "h", "me", "doc", "hed", ""};
    return std::any_of(kText.begin(), kText.end(), [&](const char* e) { return ext == e; });
}

std::vector<std::string> ViewerTextLines(std::string bytes, bool more, int32_t maxLines)
{
    std::vector<std::string> lines;
    if (maxLines <= 0) return lines;
    if (more) {
        // The file goes on: keep the whole lines, so that no character is cut in two (a cut one
        // would make UTF-8 text look like CP932).
        const size_t end = bytes.find_last_of("\r\n");
        if (end != std::string::npos)
            bytes.resize(end + 1);
        else
            bytes.resize(bytes.size() - UnfinishedTail(bytes));
    }
    const std::string text = platform::DecodeTextFile(bytes);
    size_t at = 0;
    while (at < text.size() && static_cast<int32_t>(lines.size()) < maxLines) {
        const size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

std::vector<std::string> ReadViewerText(const std::string& path, int32_t maxLines)
{
    try {
        if (maxLines <= 0) return {};
        const std::string host = platform::HostPath(path);
        if (host.empty()) return {};
        platform::host::ReadFile file;
        if (file.Open(host) != 0) return {};
        // One byte past the cap tells whether the file goes on.
        std::string bytes(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(file.Size(), 0) + 1, kViewerTextBytes + 1)), '\0');
        const int64_t got = file.ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size()));
        if (got < 0) return {};
        bytes.resize(static_cast<size_t>(std::min<int64_t>(got, kViewerTextBytes)));
        return ViewerTextLines(std::move(bytes), got > kViewerTextBytes, maxLines);
    } catch (...) {
        return {};
    }
}

DibHandle fomPicViewer::MakeTextPicture(const std::string& path)
{
    try {
        if (!IsViewerTextName(path)) return 0;
        const QSize limit = ScreenLimit();
        QFont face = font();
        face.setBold(false);
        const QFontMetrics fm(face);
        const int32_t lineH = std::max(1, fm.lineSpacing());
        // Only the lines that reach into the screen's height are read, decoded and measured.
        const int32_t maxLines = limit.height() / lineH + 1;
        const std::vector<std::string> lines = ReadViewerText(path, maxLines);
        int64_t w = 0;
        std::vector<QString> texts;
        texts.reserve(lines.size());
        for (const std::string& l : lines) {
            texts.push_back(QString::fromStdString(l));
            w = std::max<int64_t>(w, fm.horizontalAdvance(texts.back()));
        }
        const int64_t h = static_cast<int64_t>(lines.size()) * lineH;
        const int32_t pw = static_cast<int32_t>(std::min<int64_t>(w, limit.width()));
        const int32_t ph = static_cast<int32_t>(std::min<int64_t>(h, limit.height()));
        // An empty text makes no picture: the error picture stands in.
        if (pw <= 0 || ph <= 0) return 0;
        QImage img(pw, ph, QImage::Format_RGB32);
        img.fill(ColorOf(kSysWindow));
        {
            QPainter p(&img);
            p.setFont(face);
            p.setPen(ColorOf(kSysWindowText));
            for (size_t i = 0; i < texts.size(); ++i) p.drawText(0, static_cast<int>(i) * lineH + fm.ascent(), texts[i]);
        }
        return PictureToDib(img);
    } catch (...) {
        return 0;
    }
}

DibHandle fomPicViewer::MakeErrorPicture(const std::string& path)
{
    try {
        const QSize limit = ScreenLimit();
        QFont face = font();
        face.setBold(true);
        const QFontMetrics fm(face);
        const QString lines[] = {QString::fromStdString("\"" + platform::PathForPeople(path) + "\""), QString(),
                                 QString::fromUtf8("このファイルは表示できません")};
        const int32_t lineH = std::max(1, fm.lineSpacing());
        int32_t w = 0;
        for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
        const int32_t pw = std::min(w + 2, limit.width());
        const int32_t ph = std::min(3 * lineH + 1, limit.height());
        if (pw <= 0 || ph <= 0) return 0;
        QImage img(pw, ph, QImage::Format_RGB32);
        img.fill(ColorOf(kSysBtnFace));
        {
            QPainter p(&img);
            p.setFont(face);
            // Red over a black shadow one pixel to the right and below.
            const auto draw = [&](int dx, int dy, const QColor& c) {
                p.setPen(c);
                for (int i = 0; i < 3; ++i) p.drawText(dx, dy + i * lineH + fm.ascent(), lines[i]);
            };
            draw(1, 1, Qt::black);
            draw(0, 0, QColor(255, 0, 0));
        }
        return PictureToDib(img);
    } catch (...) {
        return 0;
    }
}
