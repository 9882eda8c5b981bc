// The print service tests' common ground: the desktop's printers in force (SystemPrinterBackend),
// a one-photo template in a template folder of the test's own, the message boxes scripted, and
// at the end the work given up joined and the bound set back. What a command learnt of the
// service is forgotten between tests.
#pragma once

#include "PrintCatalogueTestSupport.h"

#include "PrintServiceWait.h"
#include "PrinterBackend.h"
#include "SystemServices.h"
#include "modPrintPage.h"

#include <QCoreApplication>

#include <string>
#include <vector>

namespace print_test {

class PrintServiceTest : public PrintCatalogueTest {
protected:
    explicit PrintServiceTest(std::string prefix) : PrintCatalogueTest(std::move(prefix)) {}
    void SetUp() override
    {
        PrintCatalogueTest::SetUp();
        if (HasFatalFailure()) return;
        savedPTemp_ = PTempPath;
        x_.Dir("PTemp");
        PTempPath = x_.Win("PTemp\\");
        WriteText(x_.Host("PTemp\\b-one.kvt"),
                  "PrinterTemplate\r\nname=一枚\r\npapersize=A5\r\norientation=2\r\nunit=mm\r\nphotonumbers=1\r\n"
                  "photo0.area=10,10,100,100\r\nendtemplate\r\n");
        platform::SetMessageBoxService(&boxes_);
        SetPrinterBackend(&system_);
        Forget();
    }
    void TearDown() override
    {
        SetPrinterBackend(&printers_.Backend());
        LeaveService();
        // The work given up ends once nothing is left to wait for.
        FinishAbandonedPrintServiceWork();
        SetPrintServiceWaitForTests(0);
        Forget();
        platform::SetMessageBoxService(nullptr);
        if (!savedPTemp_.empty()) PTempPath = savedPTemp_;
        PrintCatalogueTest::TearDown();
    }
    // What the test set up of the service goes, before the work given up is joined.
    virtual void LeaveService() {}
    // What a command learnt of the service is forgotten once the window thread is back in its
    // event loop.
    static void Forget() { QCoreApplication::processEvents(); }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& c : boxes_.Calls()) out.push_back(c.text);
        return out;
    }

    SystemPrinterBackend system_;
    platform::ScriptedMessageBox boxes_;

private:
    std::string savedPTemp_;
};

} // namespace print_test
