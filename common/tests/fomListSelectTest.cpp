/*
 * Tests the list dialog, which offers the first n entries of a list and returns the index chosen,
 * or -1 when it is left without OK. A callback given to OnModal before Edit acts on the open form;
 * Edit returns once the callback has closed it, and the results are compared afterwards.
 */
#include "fomListSelect.h"

#include "FormTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Four entries; the limit of 4 in the Outcomes test is this size.
const std::vector<std::string> kClasses = {"人物", "風景", "動物", "乗り物"};
}

// Three of the four classes are offered and index 1 starts selected. The texts are copied while
// the dialog is open and compared after it closes.
TEST(fomListSelect, OffersTheFirstEntriesWithTheChosenOneSelected)
{
    fomListSelect f;
    QStringList items;
    QString selected, label, title, prompt, ok, cancel;
    bool okDefault = false;
    formtest::OnModal([&](QWidget*) {
        for (int i = 0; i < f.cboList->count(); ++i) items << f.cboList->itemText(i);
        selected = f.cboList->currentText();
        label = f.Label2->text();
        title = f.windowTitle();
        prompt = f.lblMessage->text();
        ok = f.cmdOK->text();
        cancel = f.cmdCancel->text();
        okDefault = f.cmdOK->isDefault();
        formtest::SaveShot(&f, "fomListSelect");
        // Comes after the starting selection was read, so Edit has to return 2 and not the 1 it
        // was given.
        f.cboList->setCurrentIndex(2);
        f.cmdOK->click();
    });
    EXPECT_EQ(f.Edit(kClasses, 3, "キーワードの分類を選んでください", "分類の選択", 1), 2);
    EXPECT_EQ(items, (QStringList{QString::fromUtf8("人物"), QString::fromUtf8("風景"), QString::fromUtf8("動物")}));
    EXPECT_EQ(selected.toStdString(), "風景");
    EXPECT_EQ(label.toStdString(), "分類(&J)：");
    EXPECT_EQ(title.toStdString(), "分類の選択");
    EXPECT_EQ(prompt.toStdString(), "キーワードの分類を選んでください");
    EXPECT_EQ(ok.toStdString(), "戻る");
    EXPECT_EQ(cancel.toStdString(), "キャンセル");
    EXPECT_TRUE(okDefault);
    EXPECT_FALSE(f.cboList->isEditable());
}

TEST(fomListSelect, Outcomes)
{
    struct Case {
        const char* name;
        int32_t n;
        int32_t idx;
        std::function<void(fomListSelect&)> act;
        int32_t result;
    } cases[] = {
        {"OK as opened", 3, 1, [](fomListSelect& f) { f.cmdOK->click(); }, 1},
        {"Enter", 3, 0, [](fomListSelect& f) { QTest::keyClick(f.cboList, Qt::Key_Return); }, 0},
        {"cancel", 3, 1, [](fomListSelect& f) { f.cboList->setCurrentIndex(2); f.cmdCancel->click(); }, -1},
        {"Esc", 3, 1, [](fomListSelect& f) { QTest::keyClick(f.cboList, Qt::Key_Escape); }, -1},
        {"close box", 3, 1, [](fomListSelect& f) { f.close(); }, -1},
        {"last of all four", 4, 3, [](fomListSelect& f) { f.cmdOK->click(); }, 3},
        // More than the list holds offers only what it holds.
        {"n past the list", 9, 3, [](fomListSelect& f) { f.cmdOK->click(); }, 3},
        // Nothing selected: OK is disabled and does nothing until an entry is picked.
        {"no selection", 3, 5,
         [](fomListSelect& f) {
             // If OK closed the form despite the missing selection, the script stops here and the
             // result check fails. Otherwise it picks entry 0 and confirms.
             f.cmdOK->click();
             if (!f.isVisible()) return;
             f.cboList->setCurrentIndex(0);
             f.cmdOK->click();
         },
         0},
        {"no entries", 0, 0, [](fomListSelect& f) { f.cmdOK->click(); if (f.isVisible()) f.cmdCancel->click(); }, -1},
    };
    // One form serves all cases, so a choice dropped by Cancel must not show in the next call.
    fomListSelect f;
    for (const auto& c : cases) {
        // Stays -1 if the callback never runs, which the count check below then reports.
        int count = -1;
        bool okEnabledAtFirst = false;
        formtest::OnModal([&](QWidget*) {
            count = f.cboList->count();
            okEnabledAtFirst = f.cmdOK->isEnabled();
            c.act(f);
        });
        EXPECT_EQ(f.Edit(kClasses, c.n, "分類", "分類の選択", c.idx), c.result) << c.name;
        EXPECT_EQ(count, std::min<int>(c.n, 4)) << c.name;
        // OK starts enabled only for an index within the offered entries: with n = 3, index 5 is
        // outside, and with n = 9 the list's 4 is the bound, so index 3 is inside.
        EXPECT_EQ(okEnabledAtFirst, c.idx >= 0 && c.idx < std::min<int>(c.n, 4)) << c.name;
    }
}
