#include "FileTypeIcons.h"

#include "DesktopShell.h"
#include "HostFile.h"

#include <QDir>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace platform {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr int64_t kMaxIconFileBytes = int64_t{16} << 20;

// A platform without a desktop theme (the off-screen one, a bare X server) gives Qt neither
// the icon folders nor a theme: then the folders are the desktop's usual ones (~/.icons, each
// data folder's "icons", /usr/share/pixmaps) and the theme is hicolor, which every theme falls
// back to.
// Looked at once, on first use.
void EnsureIconTheme()
{
    static bool done = false;
    if (done) return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    const bool onDisk = std::any_of(paths.begin(), paths.end(), [](const QString& p) { return !p.startsWith(u':'); });
    if (!onDisk) {
        QStringList found;
        QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        if (!dataHome.startsWith(u'/')) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
        found << QDir::homePath() + QStringLiteral("/.icons") << dataHome + QStringLiteral("/icons");
        QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
        if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
        for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts))
            if (d.startsWith(u'/')) found << d + QStringLiteral("/icons");
        found << QStringLiteral("/usr/share/pixmaps");
        QIcon::setThemeSearchPaths(found + paths);
    }
    if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
}

} // namespace

MimeIconNames MimeTypeIconNames(std::string_view mimeType)
{
    QMimeDatabase db;
    const QMimeType mt = db.mimeTypeForName(Q(mimeType));
    if (mimeType.empty() || !mt.isValid()) return {};
    return {mt.iconName().toStdString(), mt.genericIconName().toStdString()};
}

bool HasThemeIcon(std::string_view name)
{
    EnsureIconTheme();
    return !name.empty() && QIcon::hasThemeIcon(Q(name));
}

QImage ThemeIconImage(std::string_view name, int32_t size)
{
    EnsureIconTheme();
    if (name.empty() || size <= 0 || !QIcon::hasThemeIcon(Q(name))) return {};
    const QPixmap pm = QIcon::fromTheme(Q(name)).pixmap(QSize(size, size), 1.0);
    if (pm.isNull()) return {};
    QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    if (img.size() == QSize(size, size)) return img;
    // A theme holding only smaller renditions gives a smaller pixmap: it stands centred, as
    // an icon of that size would.
    QImage out(size, size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage((size - img.width()) / 2, (size - img.height()) / 2, img);
    return out;
}

bool ReadIconFile(const std::string& hostPath, QByteArray& bytes)
{
    std::string data;
    if (hostPath.empty() || host::ReadWholeFile(hostPath, data, kMaxIconFileBytes) != 0) return false;
    bytes = QByteArray(data.data(), static_cast<qsizetype>(data.size()));
    return true;
}

std::optional<TypeApplication> DefaultApplicationOfType(std::string_view mimeType)
{
    const TypeVerbs verbs = VerbsOfType(mimeType);
    if (verbs.defaultVerb.empty()) return std::nullopt;
    TypeApplication app;
    for (const DesktopVerb& v : verbs.verbs)
        if (v.verb == verbs.defaultVerb) app.icon = v.icon;
    app.exec = ExecOfApplication(verbs.defaultVerb);
    if (app.exec.empty()) return std::nullopt;
    return app;
}

} // namespace platform
