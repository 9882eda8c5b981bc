// The printer setup dialog: the printer list and its location, the offset boxes with their arrow
// keys and checks, reset, and what OK stores and makes current.
#include "PrintTestSupport.h"
#include "SystemServices.h"
#include "XdgFixture.h"
#include "fomPrintSetup.h"
#include "modPrinterLib.h"
#include "modSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace print_test;

namespace {

// The dialog reads and writes the global Settings.Printer, so each test starts from a blank record
// and the previous one is put back afterwards. Message boxes go to a scripted service that records
// them, and the tests read them back through Calls().
class PrintSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Settings.Printer;
        Settings.Printer = PrinterSettingsRec{};
        platform::SetMessageBoxService(&boxes);
    }
    void TearDown() override
    {
        // The service points at a member of this fixture, so it has to be withdrawn before the
        // fixture is destroyed.
        platform::SetMessageBoxService(nullptr);
        Settings.Printer = saved_;
    }
    static std::string Text(QLineEdit* box) { return box->text().toStdString(); }
    static void Key(QLineEdit* box, Qt::Key key) { QTest::keyClick(box, key); }

    platform::ScriptedMessageBox boxes;

private:
    PrinterSettingsRec saved_;
};

// Takes a complete office printer and replaces only its location, the text that lblPortName is
// expected to show.
ScriptedPrinter Queue(std::string name, std::string location)
{
    ScriptedPrinter p = OfficePrinter(std::move(name));
    p.Location = std::move(location);
    return p;
}

} // namespace

TEST_F(PrintSetup, ListsTheQueuesSelectsTheStoredOneAndShowsItsLocation)
{
    // The default queue is Laser while the stored name is Photo, so the selection checked below
    // can only come from the setting.
    ScriptedPrinters printers({Queue("Laser", "Room 2"), Queue("Photo", "Desk"), Queue("Label", "")}, "Laser");
    Settings.Printer.DeviceName = "Photo";
    fomPrintSetup f;
    EXPECT_EQ(f.windowTitle().toStdString(), "プリンタの設定");
    ASSERT_EQ(f.cboPrinterName->count(), 3);
    EXPECT_EQ(f.cboPrinterName->itemText(0).toStdString(), "Laser"); // the backend's order
    EXPECT_EQ(f.cboPrinterName->currentText().toStdString(), "Photo");
    EXPECT_EQ(f.lblPortName->text().toStdString(), "Desk");
    SaveShot(&f, "fomPrintSetup");

    // Choosing another entry shows its location.
    f.cboPrinterName->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), the signal of a user's own choice, so the
    // handler is called directly.
    f.cboPrinterName_Click();
    EXPECT_EQ(f.lblPortName->text().toStdString(), "Room 2");
}

TEST_F(PrintSetup, WithoutAStoredNameTheCurrentPrinterIsSelected)
{
    // The default queue is the second entry, so selecting it cannot be confused with simply taking
    // index 0.
    ScriptedPrinters printers({Queue("Laser", "Room 2"), Queue("Photo", "Desk")}, "Photo");
    {
        fomPrintSetup f; // nothing made current in this run: the default queue
        EXPECT_EQ(f.cboPrinterName->currentText().toStdString(), "Photo");
    }
    Settings.Printer.DeviceName = "Gone"; // no queue of that name: nothing selected
    fomPrintSetup g;
    // -1 is the index Qt reports for a combo box without a selection; the location label is then
    // empty too.
    EXPECT_EQ(g.cboPrinterName->currentIndex(), -1);
    EXPECT_EQ(g.lblPortName->text().toStdString(), "");
    g.cmdOK->click();
    EXPECT_EQ(Settings.Printer.DeviceName, "Gone"); // OK leaves it as it was
}

TEST_F(PrintSetup, ArrowKeysStepTheOffsetsWithinTheirRange)
{
    ScriptedPrinters printers({Queue("Laser", "")});
    // 1.5 has an exact float value, so the box can show it without stray digits. YOfset keeps the
    // blank record's zero, which is shown as "0".
    Settings.Printer.XOfset = 1.5f;
    fomPrintSetup f;
    EXPECT_EQ(Text(f.txtXOfset), "1.5");
    EXPECT_EQ(Text(f.txtYOfset), "0");
    // A key press moves the value by one whole unit and keeps the fraction: 1.5 becomes 2.5, and
    // below, 0 becomes -1.
    Key(f.txtXOfset, Qt::Key_Up);
    EXPECT_EQ(Text(f.txtXOfset), "2.5");
    Key(f.txtYOfset, Qt::Key_Down);
    EXPECT_EQ(Text(f.txtYOfset), "-1");

    struct Case {
        const char* text;
        int delta;
        const char* expected;
    };
    // The range ends at 999 and -999: 998 still steps to 999, but 999 does not go on to 1000. Text
    // that is not a finite number, such as "abc", an empty box, "inf" or "1,5" with a comma, stays
    // exactly as typed. Blanks around a number are accepted and vanish, so " 3 " becomes "4".
    const Case cases[] = {
        {"999", +1, "999"},   {"-999", -1, "-999"}, {"998", +1, "999"}, {"0.1", +1, "1.1"},
        {"abc", +1, "abc"},   {"", -1, ""},         {"12.25", -1, "11.25"}, {" 3 ", +1, "4"},
        {"inf", +1, "inf"},   {"1,5", +1, "1,5"},
    };
    for (const Case& c : cases) {
        f.txtXOfset->setText(QString::fromUtf8(c.text));
        Key(f.txtXOfset, c.delta > 0 ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(Text(f.txtXOfset), c.expected) << c.text << " " << c.delta;
    }
}

TEST_F(PrintSetup, OkStoresTheOffsetsAndMakesTheChosenQueueCurrent)
{
    ScriptedPrinters printers({Queue("Laser", "Room 2"), Queue("Photo", "Desk")}, "Laser");
    fomPrintSetup f;
    f.txtXOfset->setText("12.25");
    f.txtYOfset->setText("-3");
    // Index 1 is Photo, which is neither the default nor stored, so the names checked after OK
    // must come from this choice.
    f.cboPrinterName->setCurrentIndex(1);
    f.cboPrinterName_Click();
    f.cmdOK->click();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(Settings.Printer.XOfset, 12.25f);
    EXPECT_FLOAT_EQ(Settings.Printer.YOfset, -3.0f);
    EXPECT_EQ(Settings.Printer.DeviceName, "Photo");
    // The choice has to reach both places that report a current printer, not only the stored
    // setting.
    EXPECT_EQ(PrnCurrentPrinterName(), "Photo");
    EXPECT_EQ(CurrentPrinterDeviceName(), "Photo");
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(PrintSetup, AnInvalidOffsetIsRefusedAndTheDialogStaysOpen)
{
    ScriptedPrinters printers({Queue("Laser", "")});
    {
        fomPrintSetup f;
        f.txtXOfset->setText("a");
        f.cmdOK->click();
        // An ASSERT, because indexing Calls()[0] on an empty list would be undefined behaviour.
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, "左右方向の値が不正です");
        EXPECT_EQ(boxes.Calls()[0].style, platform::vbExclamation);
        // A QDialog that has not been accepted reads 0, so this shows that OK did not go through.
        EXPECT_EQ(f.result(), 0);
    }
    // A valid X with an invalid Y: X is stored already, and a later Cancel does not undo it.
    fomPrintSetup g;
    g.txtXOfset->setText("7");
    g.txtYOfset->setText("x");
    g.cmdOK->click();
    // The recorded calls belong to the fixture and add up over all three dialogs of this test,
    // hence the counts 1, 2 and 3.
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[1].text, "上下方向の値が不正です");
    g.cmdCancel->click();
    EXPECT_EQ(g.result(), QDialog::Rejected);
    EXPECT_FLOAT_EQ(Settings.Printer.XOfset, 7.0f);
    EXPECT_FLOAT_EQ(Settings.Printer.YOfset, 0.0f);

    // A number too large for a single value is an error of its own.
    fomPrintSetup h;
    // 1e39 is a valid number that fits a double but exceeds the float maximum of about 3.4e38. It
    // therefore passes as a number and fails on conversion, and the 7 stored by the previous
    // dialog remains.
    h.txtXOfset->setText("1e39");
    h.cmdOK->click();
    ASSERT_EQ(boxes.Calls().size(), 3u);
    EXPECT_EQ(boxes.Calls()[2].text, "オーバーフローしました。");
    EXPECT_FLOAT_EQ(Settings.Printer.XOfset, 7.0f);
}

TEST_F(PrintSetup, ResetClearsTheBoxesButStoresNothingUntilOk)
{
    ScriptedPrinters printers({Queue("Laser", "")});
    // Both offsets start away from zero, so the zeros after reset can only come from the button,
    // and the settings can be seen to keep their old values.
    Settings.Printer.XOfset = 2;
    Settings.Printer.YOfset = -4.5f;
    fomPrintSetup f;
    EXPECT_EQ(Text(f.txtYOfset), "-4.5");
    QTest::mouseClick(f.cmdResetOfset, Qt::LeftButton);
    EXPECT_EQ(Text(f.txtXOfset), "0");
    EXPECT_EQ(Text(f.txtYOfset), "0");
    EXPECT_FLOAT_EQ(Settings.Printer.XOfset, 2.0f);
    f.cmdCancel->click();
    EXPECT_FLOAT_EQ(Settings.Printer.YOfset, -4.5f);
}

TEST_F(PrintSetup, ThePropertiesButtonAsksTheBackendForTheChosenQueue)
{
    ScriptedPrinters printers({Queue("Laser", ""), Queue("Photo", "")}, "Photo");
    fomPrintSetup f;
    // No name is stored, so the dialog has preselected the default queue, Photo. The request must
    // carry that name, not the first entry's.
    QTest::mouseClick(f.cmdPrinterProperties, Qt::LeftButton);
    const auto asked = printers.CallsOf("properties");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "Photo");
    EXPECT_TRUE(boxes.Calls().empty());
    // A desktop without a printer settings program: the user is told so.
    printers.Backend().PropertiesAvailable = false;
    QTest::mouseClick(f.cmdPrinterProperties, Qt::LeftButton);
    // The backend is asked again, which makes two requests in total, and its refusal is what leads
    // to the message.
    EXPECT_EQ(printers.CallsOf("properties").size(), 2u);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "プリンタのプロパティを表示できません。プリンタの設定を開くプログラムが見つかりません。");
    EXPECT_EQ(boxes.Calls()[0].style, platform::vbExclamation | platform::vbOKOnly);
}
