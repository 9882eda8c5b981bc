// Loading hand-edited print templates of just under 10 MB: one line of commas after a drawing
// item's numbers, two lines of commas after an area and a colour, and 500,000 drawing items.
// A template this size must load within 1 s and 600 MB. The peer is a plain read of the same
// file split into its lines (std::ifstream and std::getline). Choosing such a template in the
// print dialog (the row changed to it: its sample drawn on the preview device of the benchmark's
// PDF printer and its summary shown) is timed beside the template's load alone. Peak memory: each
// load runs once more after the process's peak resident size is reset (and freed memory given
// back), and the counter gives how far the peak rose above the resident size before it.
#include "BenchSupport.h"
#include "BenchStandIns.h"
#include "CatalogueState.h"
#include "DriveTable.h"
#include "PrinterBackend.h"
#include "fomPrintOut.h"
#include "modPTemp.h"
#include "modSettings.h"
#include "modStdLib.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace kavrel_bench;

namespace {

constexpr size_t kTenMegabytes = 10'000'000;

// The template as a Windows path (the drive table maps "/" to "C:").
std::string TemplateFile(const char* stem, const std::string& body)
{
    const std::string host = MakeTempFile(stem, [&](FILE* f) {
        const std::string text = "PrinterTemplate\r\nname=hand-edited\r\npapersize=A4\r\nphotonumbers=1\r\n" + body +
                                 "endtemplate\r\n";
        std::fwrite(text.data(), 1, text.size(), f);
    });
    return platform::WinPath(host);
}

std::string OneLineOfCommas()
{
    return "print.line=10,20,30,40" + std::string(kTenMegabytes - 200, ',') + "\r\n";
}

std::string TwoLinesOfCommas()
{
    const std::string commas((kTenMegabytes - 200) / 2, ',');
    return "photo0.area=10,10,90,90" + commas + "\r\nprint.word.color=255" + commas + "\r\n";
}

std::string HalfAMillionItems()
{
    std::string body;
    for (int i = 0; i < 500'000; ++i) body.append("print.box=").append(std::to_string(i % 200)).append(",2,3,4\r\n");
    return body;
}

// 500,000 boxes of which no two lie in the same place (a grid of 1000 x 500 across the page).
std::string HalfAMillionDistinctItems()
{
    std::string body;
    for (int i = 0; i < 500'000; ++i)
        body.append("print.box=")
            .append(std::to_string(10 + (i % 1000) * 0.19))
            .append(",")
            .append(std::to_string(10 + (i / 1000) * 0.55))
            .append(",3,4\r\n");
    return body;
}

void Load(benchmark::State& state, const std::string& path, int32_t items)
{
    PeerTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        PTempRec t;
        if (LoadPTemp(t, path) != 0 || t.ItemCount != items) state.SkipWithError("the template did not load");
        const auto t1 = Clock::now();
        std::ifstream in(platform::HostPath(path), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
        benchmark::DoNotOptimize(lines.data());
        times.Add(state, t0, t1, Clock::now());
    }
    times.Report(state, "peer: a plain read of the file split into lines");
    state.counters["peak_MiB"] = PeakRiseKiB([&] {
        PTempRec t;
        LoadPTemp(t, path);
    }, true) / 1024.0;
}

void BM_PTempOneLineOfCommas(benchmark::State& state)
{
    static const std::string path = TemplateFile("kavrel-ptemp-line", OneLineOfCommas());
    Load(state, path, 1);
}
BENCHMARK(BM_PTempOneLineOfCommas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PTempTwoLinesOfCommas(benchmark::State& state)
{
    static const std::string path = TemplateFile("kavrel-ptemp-lines", TwoLinesOfCommas());
    Load(state, path, 1);
}
BENCHMARK(BM_PTempTwoLinesOfCommas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_PTempHalfAMillionItems(benchmark::State& state)
{
    static const std::string path = TemplateFile("kavrel-ptemp-items", HalfAMillionItems());
    Load(state, path, 500'000);
}
BENCHMARK(BM_PTempHalfAMillionItems)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Choosing the template in the print dialog ("画像の印刷", on the benchmark's PDF printer): the row
// changes from a small template to this one, and the dialog draws its sample and shows its
// summary. The peer is the template's load alone.
void Choose(benchmark::State& state, const char* stem, const std::string& items)
{
    const std::string folder = MakeTempFolder(stem);
    std::ofstream(folder + "/a-small.kvt", std::ios::binary)
        << "PrinterTemplate\r\nname=small\r\npapersize=A4\r\nphotonumbers=1\r\nphoto0.area=10,10,90,90\r\n";
    std::ofstream(folder + "/b-items.kvt", std::ios::binary)
        << "PrinterTemplate\r\nname=hand-edited\r\npapersize=A4\r\nphotonumbers=1\r\n" + items + "endtemplate\r\n";
    const std::string path = platform::WinPath(folder + "/b-items.kvt");
    kavrel_bench::PdfPrinterBackend printers("Office", folder, 300, 1200, 0);
    SetPrinterBackend(&printers);
    PTempPath = platform::WinPath(folder) + "\\";
    Settings.Printer.DeviceName = "Office";
    Settings.Printer.PTempFileName = PTempPath + "a-small.kvt";
    Settings.Printer.PaperSize = -1;
    {
        fomPrintOut dialog;
        dialog.Open({}, 0, {}, 0);
        int small = -1, large = -1;
        for (int i = 0; i < dialog.lstPTemp->count(); ++i)
            (dialog.lstPTemp->item(i)->text() == "small" ? small : large) = i;
        if (small < 0 || large < 0) state.SkipWithError("the templates are not listed");
        PeerTimes times;
        for (auto _ : state) {
            dialog.lstPTemp->setCurrentRow(small);
            QCoreApplication::processEvents();
            const auto t0 = Clock::now();
            dialog.lstPTemp->setCurrentRow(large);
            const auto t1 = Clock::now();
            if (dialog.SlotsPerPage() != 1 || dialog.lblFileName->text() != "b-items.kvt")
                state.SkipWithError("the summary was not shown");
            PTempRec t;
            LoadPTemp(t, path);
            times.Add(state, t0, t1, Clock::now());
        }
        times.Report(state, "peer: the template's load alone");
        dialog.cmdCancel->click();
    }
    SetPrinterBackend(nullptr);
}

void BM_PTempChooseHalfAMillionItems(benchmark::State& state)
{
    Choose(state, "kavrel-ptemp-choose", HalfAMillionItems());
}
BENCHMARK(BM_PTempChooseHalfAMillionItems)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same with items that all lie apart: none is drawn at the cost of another.
void BM_PTempChooseHalfAMillionDistinctItems(benchmark::State& state)
{
    Choose(state, "kavrel-ptemp-choose-apart", HalfAMillionDistinctItems());
}
BENCHMARK(BM_PTempChooseHalfAMillionDistinctItems)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    kavrel_bench::UseBenchRuntimeDir();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The drive table keeps letters in the settings store: the benchmark keeps its own.
    const std::string home = UseBenchHome();
    if (home.empty()) return 2;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
