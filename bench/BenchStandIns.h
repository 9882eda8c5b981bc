// What the benchmarks stand on in place of the test builds' hooks, so that each one links the
// files as kavrel and retouch run them: a folder of the benchmark is reached by its own Windows
// path on the drive that holds it (the drive table as it reads the machine), message boxes are
// answered as Enter answers them, and printing goes to a PDF printer of the benchmark's own
// behind the printer interface (the device layer and the page composer above it are ours).
#pragma once

#include "DriveTable.h"
#include "PrinterBackend.h"
#include "Printers.h"
#include "SystemServices.h"

#include <QPageLayout>
#include <QPrinter>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavrel_bench {

// The Windows path of a host folder, without a trailing separator ("C:\tmp\kavrel-x"); ends the
// program when no lettered drive holds it.
inline std::string WinFolder(const std::string& hostFolder)
{
    std::string win = platform::WinPath(hostFolder);
    if (win.empty()) std::abort();
    while (win.size() > 3 && win.back() == '\\') win.pop_back();
    return win;
}

// The Windows path of the folder a benchmark keeps its files in (its "disk"), set once it is made.
inline std::string& DiskWin()
{
    static std::string win;
    return win;
}

// Answers every box with its default button, as a person pressing Enter would; counts them.
class EnterBox : public platform::MessageBoxService {
public:
    platform::MsgBoxResult Show(const std::string&, int32_t style, const std::string&) override
    {
        ++shown;
        return platform::MsgBoxDefaultAnswer(style);
    }
    size_t shown = 0;
};

// One printer, "name", that prints into <folder>/<name>.pdf at the given resolution (up to
// maxDpi) on A4 with the margins (mm), and takes every document.
class PdfPrinterBackend : public PrinterBackend {
public:
    PdfPrinterBackend(std::string name, std::string folder, int32_t dpi, int32_t maxDpi, double marginMm)
        : name_(std::move(name)), folder_(std::move(folder)), dpi_(dpi), maxDpi_(maxDpi), margin_(marginMm)
    {
    }
    std::vector<PrinterQueue> Printers() override { return {PrinterQueue{name_, ""}}; }
    std::string DefaultPrinter() override { return name_; }
    std::unique_ptr<PrinterDevice> Open(const std::string& name) override
    {
        if (name != name_) return nullptr;
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(folder_ + "/" + name_ + ".pdf"));
        printer->setResolution(dpi_);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageMargins(QMarginsF(margin_, margin_, margin_, margin_), QPageLayout::Millimeter);
        return std::make_unique<Device>(name_, std::move(printer), maxDpi_);
    }
    int32_t Papers(const std::string& name, std::vector<PaperInfoRec>& papers) override
    {
        papers.clear();
        if (name != name_) return -1;
        papers.push_back(PaperOfPageSize(QPageSize(QPageSize::A4)));
        return 1;
    }
    int32_t ShowProperties(const std::string&) override { return -1; }
    platform::PrintQueueState AskService(const std::string& name) override { return name == name_ ? Taking() : platform::PrintQueueState{}; }

private:
    static platform::PrintQueueState Taking()
    {
        platform::PrintQueueState s;
        s.Listed = s.Accepting = true;
        s.State = 3;
        return s;
    }

    class Device : public PrinterDevice {
    public:
        Device(std::string name, std::unique_ptr<QPrinter> printer, int32_t maxDpi)
            : name_(std::move(name)), printer_(std::move(printer)), maxDpi_(maxDpi)
        {
        }
        std::string Name() const override { return name_; }
        std::string Port() const override { return ""; }
        int32_t Dpi() const override { return printer_->resolution(); }
        bool SetDpi(int32_t dpi) override
        {
            if (dpi < 1) return false;
            printer_->setResolution(dpi);
            return true;
        }
        int32_t MaxDpi() const override { return maxDpi_; }
        int16_t PaperCode() const override { return PaperCodeOf(printer_->pageLayout().pageSize()); }
        bool SetPaper(const PaperInfoRec& paper) override
        {
            return printer_->setPageSize(QPageSize(QSizeF(paper.Width / 10.0, paper.Height / 10.0), QPageSize::Millimeter));
        }
        int16_t Orientation() const override { return printer_->pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1; }
        bool SetOrientation(int16_t o) override
        {
            return (o == 1 || o == 2) && printer_->setPageOrientation(o == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
        }
        int16_t Copies() const override { return static_cast<int16_t>(printer_->copyCount()); }
        void SetCopies(int16_t copies) override { printer_->setCopyCount(copies); }
        PrintableArea Area() const override { return AreaOfLayout(printer_->pageLayout(), Dpi()); }
        QPaintDevice* PaintDevice() override { return printer_.get(); }
        bool NewPage() override { return printer_->newPage(); }
        bool BeginDocument() override { return true; }
        bool DocumentSent() override { return true; }
        void SetDocumentName(const std::string& name) override { printer_->setDocName(QString::fromStdString(name)); }
        platform::PrintQueueState ServiceAnswer() const override { return {}; }
        platform::PrintQueueState AskService() const override { return Taking(); }

    private:
        std::string name_;
        std::unique_ptr<QPrinter> printer_;
        int32_t maxDpi_;
    };

    std::string name_, folder_;
    int32_t dpi_, maxDpi_;
    double margin_;
};

} // namespace kavrel_bench
