/*
 * Checks both ways an input prompt gets answered: a real Qt dialog, driven by a timer while Ask
 * blocks, and a scripted box that InputBox calls once it is installed with SetInputBoxService.
 * Either way a cancelled prompt comes back as an empty string.
 */
#include "InputBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QTimer>

namespace {

TEST(InputBox, RealBoxAnswersOrCancels)
{
    QtInputBox real;
    for (const bool confirm : {true, false}) {
        bool seen = false;
        QTimer timer;
        // Ask returns only after the dialog closes, so the answer has to come from a timer running
        // in the dialog's own event loop. Ticks that find no modal QInputDialog yet leave the
        // timer running.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            timer.stop();
            seen = true;
            EXPECT_EQ(box->windowTitle(), "LogMaxLines");
            EXPECT_EQ(box->labelText(), "1 - 1000");
            EXPECT_EQ(box->textValue(), "100");
            box->setTextValue(QString::fromUtf8("１２"));
            if (confirm) box->accept();
            else box->reject();
        });
        timer.start(10);
        EXPECT_EQ(real.Ask("1 - 1000", "LogMaxLines", "100"), confirm ? "１２" : "");
        EXPECT_TRUE(seen);
    }
}

TEST(InputBox, ScriptedBoxRecordsAndAnswers)
{
    ScriptedInputBox scripted;
    scripted.Answer("12");
    scripted.Answer(std::nullopt);
    InputBoxService* old = SetInputBoxService(&scripted);
    EXPECT_EQ(InputBox("p", "t", "d"), "12");
    EXPECT_EQ(InputBox("p2", "t2", "d2"), "");
    EXPECT_EQ(InputBox("p3", "t3", "d3"), ""); // script used up: cancelled
    ASSERT_EQ(scripted.Calls().size(), 3u);
    EXPECT_EQ(scripted.Calls()[1].prompt, "p2");
    EXPECT_EQ(scripted.Calls()[1].title, "t2");
    EXPECT_EQ(scripted.Calls()[1].defaultText, "d2");
    SetInputBoxService(old);
}

} // namespace
