#include "HostServices.h"

#include "DriveTable.h"
#include "HostFile.h"
#include "ProcessStart.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QShortcut>
#include <QTextBrowser>
#include <QWindow>
#include <QUrl>

#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <filesystem>
#include <limits>

namespace platform {

namespace {

QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string ExistingFolder(const QString& path)
{
    if (path.isEmpty()) return {};
    const QFileInfo fi(path);
    return fi.isDir() ? QDir::cleanPath(fi.absoluteFilePath()).toStdString() : std::string();
}

std::string Location(QStandardPaths::StandardLocation where)
{
    return ExistingFolder(QStandardPaths::writableLocation(where));
}

int64_t Bytes(uint64_t blocks, uint64_t size)
{
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (size != 0 && blocks > kMax / size) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(blocks * size);
}

// Runs a setter and waits for it; true when it ran and exited with 0.
bool RunSetter(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(program, args, QIODevice::ReadOnly);
    if (!p.waitForStarted(5000)) return false;
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool SetGnomeWallpaper(const QString& file)
{
    // The address in plain ASCII without quotes or backslashes ("'" is the one character the
    // encoding keeps that gsettings would quote), so that it reads back as written.
    QString uri = QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded());
    uri.replace(u'\'', QStringLiteral("%27"));
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    const QString key = QStringLiteral("picture-uri");
    if (!RunSetter(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, uri})) return false;
    // Newer GNOME keeps a second picture for its dark style; older ones have no such key.
    RunSetter(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, QStringLiteral("picture-uri-dark"), uri});
    // gsettings exits with 0 even where the change was not kept (dconf cannot be reached: no
    // session bus, "failed to commit changes to dconf"): the setting is read back, as gsettings
    // prints a text value, in single quotes.
    QByteArray now;
    if (!RunSetter(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key}, &now)) return false;
    return now.trimmed() == "'" + uri.toUtf8() + "'";
}

bool SetXfceWallpaper(const QString& file)
{
    QByteArray list;
    const QString channel = QStringLiteral("xfce4-desktop");
    if (!RunSetter(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-l")}, &list)) return false;
    bool any = false;
    for (const QByteArray& line : list.split('\n')) {
        const QString prop = QString::fromUtf8(line.trimmed());
        if (!prop.endsWith(QStringLiteral("/last-image"))) continue;
        if (!RunSetter(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), channel, QStringLiteral("-p"), prop, QStringLiteral("-s"), file}))
            return false;
        any = true;
    }
    return any;
}

std::atomic<FolderPicker*> g_picker{nullptr};

FolderPicker* RealPicker()
{
    static QtFolderPicker real;
    return &real;
}

FolderPicker* CurrentPicker()
{
    FolderPicker* p = g_picker.load();
    return p ? p : RealPicker();
}

} // namespace

std::string DataHome()
{
    using host::GetEnv;
    std::string folder;
    if (const auto home = GetEnv("KAVREL_HOME"); home && !home->empty()) folder = *home;
    else if (const auto data = GetEnv("XDG_DATA_HOME"); data && !data->empty()) folder = *data + "/kavrel";
    else folder = GetEnv("HOME").value_or("") + "/.local/share/kavrel";
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(folder, ec);
    std::string out = ec ? folder : abs.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string SpecialFolderHost(int32_t csidl)
{
    switch (csidl) {
    case 0:
    case 16: return Location(QStandardPaths::DesktopLocation);
    case 5: return Location(QStandardPaths::DocumentsLocation);
    case 9: return ExistingFolder(Q(DataHome() + "/SendTo"));
    case 13: return Location(QStandardPaths::MusicLocation);
    case 14: return Location(QStandardPaths::MoviesLocation);
    case 26: return Location(QStandardPaths::GenericConfigLocation);
    case 28: return Location(QStandardPaths::GenericDataLocation);
    case 39: return Location(QStandardPaths::PicturesLocation);
    case 40: return Location(QStandardPaths::HomeLocation);
    default: return {};
    }
}

std::optional<DiskSpaceFacts> DiskSpace(std::string_view winPath)
{
    const std::string host = HostPath(winPath);
    if (host.empty()) return std::nullopt;
    struct statvfs st {};
    if (::statvfs(host.c_str(), &st) != 0) return std::nullopt;
    DiskSpaceFacts f;
    f.freeBytes = Bytes(st.f_bfree, st.f_frsize);
    f.totalBytes = Bytes(st.f_blocks, st.f_frsize);
    return f;
}

WallpaperResult SetDesktopWallpaper(const std::string& hostFile)
{
    const QString file = Q(hostFile);
    if (!QFileInfo(file).isFile()) return WallpaperResult::Failed;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toUpper().split(u':', Qt::SkipEmptyParts);
    for (const QString& d : desktops) {
        // The desktop's setter program, and how it is run.
        std::string setter;
        std::function<bool()> run;
        if (d == QStringLiteral("GNOME") || d == QStringLiteral("UNITY")) {
            setter = "gsettings";
            run = [&] { return SetGnomeWallpaper(file); };
        } else if (d == QStringLiteral("KDE")) {
            setter = "plasma-apply-wallpaperimage";
            run = [&] { return RunSetter(QStringLiteral("plasma-apply-wallpaperimage"), {file}); };
        } else if (d == QStringLiteral("XFCE")) {
            setter = "xfconf-query";
            run = [&] { return SetXfceWallpaper(file); };
        } else {
            continue;
        }
        // A desktop whose setter is not installed is one we cannot set, not a file it refused.
        if (FindOnPath(setter).empty()) return WallpaperResult::NoSetter;
        return run() ? WallpaperResult::Set : WallpaperResult::Failed;
    }
    return WallpaperResult::NoSetter;
}

// ---------------------------------------------------------------- folder picker

std::optional<std::string> QtFolderPicker::Pick(QWidget* owner, const std::string& title, const std::string& startHost)
{
    const QString chosen = QFileDialog::getExistingDirectory(owner, Q(title), Q(startHost), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

FolderPicker* SetFolderPicker(FolderPicker* picker)
{
    FolderPicker* old = g_picker.exchange(picker);
    return old ? old : RealPicker();
}

std::optional<std::string> PickFolder(QWidget* owner, const std::string& title, const std::string& startHost)
{
    return CurrentPicker()->Pick(owner, title, startHost);
}

// ---------------------------------------------------------------- help

namespace {

// The help window's caption: the page's title, else the file's name.
void TitleHelpWindow(QTextBrowser* w)
{
    const QString title = w->documentTitle();
    w->setWindowTitle(title.isEmpty() ? QFileInfo(w->source().toLocalFile()).completeBaseName() : title);
}

// A new help window opens centred over its owner's window (else on the owner's or the primary
// screen) and wholly inside that screen's free area: a window manager that keeps a
// program-chosen place, or none at all, would otherwise leave its lower edge off the screen.
void PlaceHelpWindow(QWidget* w, QWidget* owner)
{
    QWidget* top = owner ? owner->window() : nullptr;
    QScreen* screen = top ? top->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // The frame is not known before the window is shown; the owner's frame is the best guess
    // of what the window manager adds around this one.
    const bool shown = top && top->isVisible();
    const QSize frame = shown ? top->frameGeometry().size() - top->size() : QSize(0, 0);
    const QSize size = w->size().boundedTo(area.size() - frame);
    w->resize(size);
    QRect place(QPoint(0, 0), size + frame);
    place.moveCenter(shown ? top->frameGeometry().center() : area.center());
    place.moveLeft(std::clamp(place.left(), area.left(), area.right() - place.width() + 1));
    place.moveTop(std::clamp(place.top(), area.top(), area.bottom() - place.height() + 1));
    w->move(place.topLeft());
}

} // namespace

QWidget* ShowHelpWindow(QWidget* owner, const std::string& hostFile, std::string* error)
{
    const QString path = QFileInfo(Q(hostFile)).absoluteFilePath();
    QFile probe(path);
    if (!QFileInfo(path).isFile() || !probe.open(QIODevice::ReadOnly)) {
        if (error) *error = probe.errorString().toStdString();
        return nullptr;
    }
    probe.close();

    static QHash<QString, QPointer<QTextBrowser>> windows;
    QPointer<QTextBrowser>& w = windows[path];
    const QUrl contents = QUrl::fromLocalFile(path);
    if (!w) {
        w = new QTextBrowser(owner);
        w->setWindowFlag(Qt::Window, true);
        w->setAttribute(Qt::WA_DeleteOnClose, true);
        w->setOpenExternalLinks(true);
        w->resize(720, 540);
        PlaceHelpWindow(w, owner);
        // The caption follows the page shown, as its links lead from page to page.
        QTextBrowser* browser = w;
        QObject::connect(browser, &QTextBrowser::sourceChanged, browser, [browser] { TitleHelpWindow(browser); });
        // Esc and Ctrl+W close it, as they close the programs' other windows.
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
            QObject::connect(new QShortcut(keys, browser), &QShortcut::activated, browser, &QWidget::close);
        // Closed, it hands the keys back to its owner's window, as a window manager does for
        // the windows it knows to belong together, unless another shown window has them.
        if (QWidget* top = owner ? owner->window() : nullptr) {
            QObject::connect(browser, &QObject::destroyed, top, [top] {
                const QWindow* keys = QGuiApplication::focusWindow();
                if (top->isVisible() && !top->isMinimized() && !(keys && keys->isVisible())) top->activateWindow();
            });
        }
    }
    // The help may carry any name: it is read as HTML whatever its extension. Asked again, the
    // window shows the contents again.
    if (w->source() != contents) w->setSource(contents, QTextDocument::HtmlResource);
    TitleHelpWindow(w);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

} // namespace platform
