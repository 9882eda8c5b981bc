#include "clsComDlg.h"

#include "DriveTable.h"
#include "modStdLib.h"

#include <algorithm>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QStringList>

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The pattern as Qt's dialog reads it. "*.*" means every file to the system's dialogs, names
// without a dot included; Qt would take it literally and hide those names.
QString QtPattern(const std::string& pattern)
{
    if (pattern == "*.*") return QStringLiteral("*");
    return Q(pattern);
}

// "description (pat pat)": Qt reads the patterns from the trailing parentheses, and with the
// details hidden it shows the description alone. A pair of programs lets every file through
// to the program filter below, which picks them.
QString QtNameFilter(const FileDialogFilter& f)
{
    QStringList pats;
    if (!f.programs)
        for (const auto& p : f.patterns) pats << QtPattern(p);
    if (pats.isEmpty()) pats << QStringLiteral("*");
    return Q(f.description) + QStringLiteral(" (") + pats.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool IsProgramPattern(const std::string& p)
{
    if (p.size() != 5 || p[0] != '*' || p[1] != '.') return false;
    for (size_t i = 2; i < 5; ++i)
        if ((p[i] | 0x20) != "exe"[i - 2]) return false;
    return true;
}

// Under a pair of programs: folders, the files this user may execute and those matching the
// pair's other patterns. Under any other pair everything passes (the name filters did the work).
class ProgramFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void Use(const FileDialogFilter* pair)
    {
        QStringList pats;
        if (pair && pair->programs)
            for (const auto& p : pair->patterns) pats << QtPattern(p);
        active_ = pair && pair->programs;
        patterns_ = pats;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (!active_) return true;
        const auto* fs = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!fs) return true;
        const QFileInfo info = fs->fileInfo(fs->index(row, 0, parent));
        if (info.isDir()) return true;
        if (info.isFile() && info.isExecutable()) return true;
        return QDir::match(patterns_, info.fileName());
    }

private:
    bool active_ = false;
    QStringList patterns_;
};

// The pair a filter text of the dialog names: the dialog may name it by its whole text or by
// the description it shows. -1 when none does.
qsizetype PairOf(const FileDialogRequest& request, const QStringList& nameFilters, const QString& text)
{
    for (qsizetype i = 0; i < nameFilters.size(); ++i) {
        const QString shown = Q(request.filters[static_cast<size_t>(i)].description).simplified();
        if (text == nameFilters[i] || text.simplified() == shown) return i;
    }
    return -1;
}

QtFileDialogRunner g_realRunner;
FileDialogRunner* g_runner = nullptr;
clsComDlg* g_comDlg = nullptr;

FileDialogRunner* CurrentRunner() { return g_runner ? g_runner : &g_realRunner; }

std::vector<std::string> Split(std::string_view text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

} // namespace

std::optional<FileDialogAnswer> QtFileDialogRunner::Run(const FileDialogRequest& request)
{
    QFileDialog dlg(request.owner, Q(request.title));
    dlg.setObjectName(QStringLiteral("clsComDlg"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    // The system's dialogs add no extension unless asked for one, and we never ask.
    dlg.setDefaultSuffix(QString());

    QStringList nameFilters;
    for (const auto& f : request.filters) nameFilters << QtNameFilter(f);
    const bool programs = std::any_of(request.filters.begin(), request.filters.end(), [](const auto& f) { return f.programs; });
    ProgramFilter* programFilter = nullptr;
    if (programs) {
        programFilter = new ProgramFilter(&dlg);
        dlg.setProxyModel(programFilter);
        QObject::connect(&dlg, &QFileDialog::filterSelected, programFilter, [&request, &nameFilters, programFilter](const QString& f) {
            const qsizetype i = PairOf(request, nameFilters, f);
            programFilter->Use(i >= 0 ? &request.filters[static_cast<size_t>(i)] : nullptr);
        });
    }
    if (!nameFilters.isEmpty()) {
        dlg.setNameFilters(nameFilters);
        const int32_t idx = request.filterIndex >= 0 && request.filterIndex < nameFilters.size() ? request.filterIndex : 0;
        dlg.selectNameFilter(nameFilters[idx]);
        if (programFilter) programFilter->Use(&request.filters[static_cast<size_t>(idx)]);
    }

    if (request.save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setOption(QFileDialog::DontConfirmOverwrite, (request.flags & OFN_OVERWRITEPROMPT) == 0);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        if (request.flags & OFN_ALLOWMULTISELECT)
            dlg.setFileMode(QFileDialog::ExistingFiles);
        else if (request.flags & OFN_FILEMUSTEXIST)
            dlg.setFileMode(QFileDialog::ExistingFile);
        else
            dlg.setFileMode(QFileDialog::AnyFile);
    }

    if (!request.startHost.empty()) dlg.setDirectory(Q(request.startHost));
    if (!request.offeredName.empty()) dlg.selectFile(Q(request.offeredName));

    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    FileDialogAnswer answer;
    for (const QString& f : dlg.selectedFiles()) answer.hostPaths.push_back(QDir::cleanPath(f).toStdString());
    if (answer.hostPaths.empty()) return std::nullopt;
    const qsizetype chosen = PairOf(request, nameFilters, dlg.selectedNameFilter());
    answer.filterIndex = chosen >= 0 ? static_cast<int32_t>(chosen) : request.filterIndex;
    return answer;
}

FileDialogRunner* SetFileDialogRunner(FileDialogRunner* runner)
{
    FileDialogRunner* old = g_runner;
    g_runner = runner;
    return old;
}

std::vector<FileDialogFilter> ParseDialogFilter(std::string_view filter)
{
    std::vector<FileDialogFilter> pairs;
    if (filter.empty()) return pairs;
    const auto items = Split(filter, '|');
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        FileDialogFilter f;
        f.description = items[i];
        for (auto& p : Split(items[i + 1], ';')) {
            // Blanks around a pattern are not part of it.
            const size_t b = p.find_first_not_of(' ');
            if (b == std::string::npos) continue;
            const size_t e = p.find_last_not_of(' ');
            std::string pattern = p.substr(b, e - b + 1);
            if (IsProgramPattern(pattern)) f.programs = true;
            else f.patterns.push_back(std::move(pattern));
        }
        pairs.push_back(std::move(f));
    }
    return pairs;
}

void clsComDlg::Action(int16_t new_Action)
{
    if (new_Action != 1 && new_Action != 2) return;

    FileDialogRequest req;
    req.save = new_Action == 2;
    req.owner = OwnerhWnd_;
    req.title = DialogTitle_;
    req.filters = ParseDialogFilter(Filter_);
    // Index 0 names the custom filter, which is never given: the first pair stands in for it,
    // as it does for an index past the list.
    req.filterIndex = req.filters.empty() ? -1
        : (FilterIndex_ >= 1 && FilterIndex_ <= static_cast<int32_t>(req.filters.size()) ? FilterIndex_ - 1 : 0);
    req.flags = Flags_;
    req.offeredName = platform::WinNameToHost(PathFileName(FileName_));
    // A bare name leaves the starting folder to the dialog, as does a folder on no drive.
    const std::string dir = PathDirName(FileName_);
    if (!dir.empty()) req.startHost = platform::HostPath(dir);

    const auto answer = CurrentRunner()->Run(req);
    if (!answer || answer->hostPaths.empty()) {
        FileName_.clear();
        return;
    }

    std::vector<std::string> win;
    for (const auto& h : answer->hostPaths) {
        std::string w = platform::WinPath(h);
        // A choice that lies on no drive cannot be named to the caller: it counts as a cancel.
        if (w.empty()) {
            FileName_.clear();
            return;
        }
        win.push_back(std::move(w));
    }
    if (win.size() == 1) {
        FileName_ = win.front();
    } else {
        // Several files: the folder, then each name, separated by single NUL characters.
        std::string joined = PathDirName(win.front());
        for (const auto& w : win) {
            joined += '\0';
            joined += PathFileName(w);
        }
        FileName_ = std::move(joined);
    }
    if (!req.filters.empty() && answer->filterIndex >= 0 && answer->filterIndex < static_cast<int32_t>(req.filters.size()))
        FilterIndex_ = answer->filterIndex + 1;
}

clsComDlg& ComDlg()
{
    static clsComDlg own;
    return g_comDlg ? *g_comDlg : own;
}

clsComDlg* SetComDlg(clsComDlg* dlg)
{
    clsComDlg* old = g_comDlg;
    g_comDlg = dlg;
    return old;
}
