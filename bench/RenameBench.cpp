// The batch rename: 10,000 catalogued files of one folder renamed to header and number (the
// collision check, the no-replace rename of each file, the one catalogue update after the loop
// and the catalogue's save at the command's end, as the program's session saves it), beside a
// plain loop of renameat2(RENAME_NOREPLACE) over the same names in a second folder in the same
// run. Each iteration renames every file from the "A" names to the "B" names or back.
#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "CatalogueAutoSave.h"
#include "SystemServices.h"
#include "fomRename.h"
#include "modFolderCtrl.h"
#include "modStdLib.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kFiles = 10000;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "RenameBench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    kavrel_bench::UseBenchRuntimeDir();
    static QApplication app(argc, argv);
    return app;
}

const std::string& Root()
{
    static const std::string* root = [] {
        auto* home = new std::string(kavrel_bench::UseBenchHome());
        if (home->empty()) std::abort();
        return home;
    }();
    return *root;
}

std::string Name(char head, int i)
{
    char s[32];
    std::snprintf(s, sizeof s, "%c%05d.jpg", head, i + 1);
    return s;
}

// The catalogued folder B:\ren and the peer's folder, both holding the "A" names.
const std::vector<int32_t>& Files()
{
    static std::vector<int32_t> FIDs = [] {
        App();
        std::filesystem::create_directories(Root() + "/DataBase");
        std::filesystem::create_directories(Root() + "/disk/ren");
        std::filesystem::create_directories(Root() + "/disk/peer");
        SetDataBasePath();
        kavrel_bench::FreshCatalogue({{"JPEG", "*.jpg"}}, Root() + "/disk");
        AddFolder(kavrel_bench::DiskWin() + "\\ren", -1);
        std::vector<int32_t> v;
        for (int i = 0; i < kFiles; ++i) {
            std::ofstream(Root() + "/disk/ren/" + Name('A', i)) << "x";
            std::ofstream(Root() + "/disk/peer/" + Name('A', i)) << "x";
            v.push_back(FL_AddFile(kavrel_bench::DiskWin() + "\\ren\\" + Name('A', i)));
        }
        return v;
    }();
    return FIDs;
}

void BM_RenameFiles10000(benchmark::State& state)
{
    const auto& FIDs = Files();
    kavrel_bench::EnterBox box;
    platform::MessageBoxService* old = platform::SetMessageBoxService(&box);
    fomRename dialog;
    dialog.Prepare(FIDs, kFiles, {}, 0);
    dialog.optRenameMode[0]->setChecked(true);
    dialog.optRenameType[0]->setChecked(true);
    dialog.optRenamePos[2]->setChecked(true);
    dialog.chkKetaSoroe->setChecked(true);
    dialog.txtStart->setText("00001");
    // The program's session saves the catalogue when a command that changed files ends.
    CatalogueAutoSave session;
    session.MarkSaved();
    CatalogueAutoSave* oldSession = InstallCatalogueAutoSave(&session);
    const int peer = ::open((Root() + "/disk/peer").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    kavrel_bench::PeerTimes times;
    char head = 'A';
    for (auto _ : state) {
        const char next = head == 'A' ? 'B' : 'A';
        dialog.txtHead->setText(QString(QChar(next)));
        const int32_t saves = session.Saves();
        const auto t0 = kavrel_bench::Clock::now();
        const int32_t k = dialog.RenameFiles(FIDs, kFiles);
        const auto t1 = kavrel_bench::Clock::now();
        int failed = 0;
        for (int i = 0; i < kFiles; ++i)
            if (::renameat2(peer, Name(head, i).c_str(), peer, Name(next, i).c_str(), RENAME_NOREPLACE) != 0) ++failed;
        const auto t2 = kavrel_bench::Clock::now();
        if (k != kFiles || failed != 0) state.SkipWithError("not every file was renamed");
        if (session.Saves() != saves + 1) state.SkipWithError("the rename did not save the catalogue");
        times.Add(state, t0, t1, t2);
        head = next;
    }
    ::close(peer);
    InstallCatalogueAutoSave(oldSession);
    platform::SetMessageBoxService(old);
    times.Report(state, "peer: renameat2 loop");
}
BENCHMARK(BM_RenameFiles10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

BENCHMARK_MAIN();
