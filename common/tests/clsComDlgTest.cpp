#include "clsComDlg.h"

#include "FormTestSupport.h"
#include "TestDrive.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

const char* const kProgramFilter = "実行ﾌｧｲﾙ(*.EXE)|*.exe|全てのﾌｧｲﾙ(*.*)|*.*";

// Installs a scripted dialog for one test.
struct ScriptedDialog {
    ScriptedFileDialog dlg;
    ScriptedDialog() { SetFileDialogRunner(&dlg); }
    ~ScriptedDialog() { SetFileDialogRunner(nullptr); }
};

} // namespace

TEST(ComDlgFilter, PairsOfDescriptionAndPatterns)
{
    struct Case {
        const char* filter;
        std::vector<FileDialogFilter> pairs;
    } cases[] = {
        // "*.exe" names programs: the files one may execute, whatever their names.
        {kProgramFilter, {{"実行ﾌｧｲﾙ(*.EXE)", {}, true}, {"全てのﾌｧｲﾙ(*.*)", {"*.*"}}}},
        {"P|*.EXE; *.sh|X|*.exe1", {{"P", {"*.sh"}, true}, {"X", {"*.exe1"}}}},
        {"画像|*.jpg;*.jpeg; *.png", {{"画像", {"*.jpg", "*.jpeg", "*.png"}}}},
        {"", {}},
        // A description whose patterns are missing ends the list.
        {"A|*.a|B", {{"A", {"*.a"}}}},
        {"All|", {{"All", {}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDialogFilter(c.filter), c.pairs) << c.filter;
}

TEST(ComDlg, RequestCarriesThePropertiesInHostTerms)
{
    TestDrive t;
    t.Dir("dir");
    ScriptedDialog s;
    clsComDlg d;
    d.DialogTitle("ﾌﾟﾛｸﾞﾗﾑの選択");
    d.Filter(kProgramFilter);
    d.FilterIndex(2);
    d.Flags(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    d.DefaultExt("exe");
    d.FileName(t.Win("dir\\a.jpg"));
    d.Action(1);

    ASSERT_EQ(s.dlg.Calls().size(), 1u);
    const auto& r = s.dlg.Calls()[0];
    EXPECT_FALSE(r.save);
    EXPECT_EQ(r.title, "ﾌﾟﾛｸﾞﾗﾑの選択");
    ASSERT_EQ(r.filters.size(), 2u);
    EXPECT_EQ(r.filters[1].description, "全てのﾌｧｲﾙ(*.*)");
    EXPECT_EQ(r.filterIndex, 1);
    EXPECT_EQ(r.flags, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    EXPECT_EQ(r.startHost, t.Host("dir"));
    EXPECT_EQ(r.offeredName, "a.jpg");
    // Cancelled: no name, the index as the caller set it.
    EXPECT_EQ(d.FileName(), "");
    EXPECT_EQ(d.FilterIndex(), 2);

    d.Action(2);
    ASSERT_EQ(s.dlg.Calls().size(), 2u);
    EXPECT_TRUE(s.dlg.Calls()[1].save);
    // The previous outcome ("") is the initial path now: no name, the dialog's own folder.
    EXPECT_EQ(s.dlg.Calls()[1].offeredName, "");
    EXPECT_EQ(s.dlg.Calls()[1].startHost, "");
}

TEST(ComDlg, StartingPlaceFromTheInitialPath)
{
    TestDrive t;
    t.Dir("dir");
    struct Case {
        std::string fileName;
        std::string startHost;
        std::string offered;
    } cases[] = {
        {t.Win("dir\\a.jpg"), t.Host("dir"), "a.jpg"},
        {t.Win("a.jpg"), t.Host(), "a.jpg"},
        {t.Win("dir\\"), t.Host("dir"), ""},
        {"a.jpg", "", "a.jpg"},                 // a name alone leaves the folder to the dialog
        {"", "", ""},
        {"Q:\\nowhere\\a.jpg", "", "a.jpg"},    // an unused letter: the dialog's own folder
        {t.Win("dir\\a\xEF\x80\xBA" "b.jpg"), t.Host("dir"), "a:b.jpg"}, // U+F03A is ":" on the host
    };
    platform::DriveTable::Instance().UnmapTestDrive('Q');
    for (const auto& c : cases) {
        ScriptedDialog s;
        clsComDlg d;
        d.FileName(c.fileName);
        d.Action(1);
        ASSERT_EQ(s.dlg.Calls().size(), 1u);
        EXPECT_EQ(s.dlg.Calls()[0].startHost, c.startHost) << c.fileName;
        EXPECT_EQ(s.dlg.Calls()[0].offeredName, c.offered) << c.fileName;
    }
}

TEST(ComDlg, FilterIndexInAndOut)
{
    struct Case {
        int32_t in;
        int32_t requested;  // 0-based pair the dialog opens with
        int32_t answered;   // 0-based pair the user leaves in force
        int32_t out;
    } cases[] = {
        {2, 1, 1, 2}, {1, 0, 1, 2}, {0, 0, 0, 1}, {3, 0, 0, 1}, {-1, 0, 1, 2},
    };
    TestDrive t;
    for (const auto& c : cases) {
        ScriptedDialog s;
        s.dlg.Answer(FileDialogAnswer{{t.Host("b.jpg")}, c.answered});
        clsComDlg d;
        d.Filter(kProgramFilter);
        d.FilterIndex(c.in);
        d.Action(1);
        EXPECT_EQ(s.dlg.Calls()[0].filterIndex, c.requested) << c.in;
        EXPECT_EQ(d.FileName(), t.Win("b.jpg"));
        EXPECT_EQ(d.FilterIndex(), c.out) << c.in;
    }
}

TEST(ComDlg, ChoicesMapBackToDriveLetters)
{
    TestDrive t;
    t.Dir("dir");
    ScriptedDialog s;
    clsComDlg d;
    d.FilterIndex(1);

    s.dlg.Answer(FileDialogAnswer{{t.Host("dir/b.jpg")}, 0});
    d.FileName(t.Win("dir\\a.jpg"));
    d.Action(2);
    EXPECT_EQ(d.FileName(), t.Win("dir\\b.jpg"));

    // A host name that cannot be a Windows name arrives escaped.
    s.dlg.Answer(FileDialogAnswer{{t.Host("dir/x:y.jpg")}, 0});
    d.Action(1);
    EXPECT_EQ(d.FileName(), t.Win("dir\\x\xEF\x80\xBAy.jpg"));

    // Several files: the folder and the names, separated by NUL characters.
    s.dlg.Answer(FileDialogAnswer{{t.Host("dir/a.jpg"), t.Host("dir/b.jpg")}, 0});
    d.Flags(OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    d.Action(1);
    EXPECT_EQ(d.FileName(), t.Win("dir") + std::string("\0a.jpg\0b.jpg", 12));

    // A choice on no lettered volume cannot be named: like a cancel.
    s.dlg.Answer(FileDialogAnswer{{"/proc/self/status"}, 0});
    d.FileName(t.Win("dir\\a.jpg"));
    d.Action(1);
    EXPECT_EQ(d.FileName(), "");

    // Only 1 and 2 show a dialog.
    d.FileName(t.Win("dir\\a.jpg"));
    const size_t shown = s.dlg.Calls().size();
    d.Action(0);
    d.Action(3);
    EXPECT_EQ(s.dlg.Calls().size(), shown);
    EXPECT_EQ(d.FileName(), t.Win("dir\\a.jpg"));
}

// ---- the real dialog, off-screen ----

namespace {

QStringList ComboTexts(QFileDialog* dlg)
{
    for (auto* combo : dlg->findChildren<QComboBox*>()) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        if (items.size() == dlg->nameFilters().size()) return items;
    }
    return {};
}

} // namespace

TEST(ComDlgReal, OpenStartsAtThePathAndMapsTheChoiceBack)
{
    TestDrive t;
    t.Dir("dir");
    t.Put("dir\\a.jpg", "a");
    t.Put("dir\\b.jpg", "b");
    clsComDlg d;
    d.DialogTitle("ﾌﾟﾛｸﾞﾗﾑの選択");
    d.Filter(kProgramFilter);
    d.FilterIndex(2);
    d.DefaultExt("exe");
    d.Flags(OFN_FILEMUSTEXIST);
    d.FileName(t.Win("dir\\a.jpg"));

    QString title, dir, shownFilter;
    QStringList offered, filters, combo;
    bool native = true;
    formtest::OnModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        native = !dlg->testOption(QFileDialog::DontUseNativeDialog);
        title = dlg->windowTitle();
        dir = dlg->directory().absolutePath();
        offered = dlg->selectedFiles();
        filters = dlg->nameFilters();
        combo = ComboTexts(dlg);
        shownFilter = dlg->selectedNameFilter();
        formtest::SaveShot(dlg, "clsComDlg-open");
        dlg->selectFile(QStringLiteral("b.jpg"));
        static_cast<QDialog*>(dlg)->accept(); // the file dialog checks the name as its Open button does
    });
    d.Action(1);

    EXPECT_FALSE(native);
    EXPECT_EQ(title.toStdString(), "ﾌﾟﾛｸﾞﾗﾑの選択");
    EXPECT_EQ(dir.toStdString(), t.Host("dir"));
    EXPECT_EQ(offered, QStringList{QString::fromStdString(t.Host("dir/a.jpg"))});
    // Shown by their descriptions; the patterns ride in the parentheses Qt reads, "*.*" as "*".
    EXPECT_EQ(combo, (QStringList{QString::fromUtf8("実行ﾌｧｲﾙ(*.EXE)"), QString::fromUtf8("全てのﾌｧｲﾙ(*.*)")}));
    // The program pair lets every name through to its own filter of executable files.
    EXPECT_EQ(filters, (QStringList{QString::fromUtf8("実行ﾌｧｲﾙ(*.EXE) (*)"), QString::fromUtf8("全てのﾌｧｲﾙ(*.*) (*)")}));
    EXPECT_EQ(shownFilter.startsWith(QString::fromUtf8("全てのﾌｧｲﾙ(*.*)")), true) << shownFilter.toStdString();
    EXPECT_EQ(d.FileName(), t.Win("dir\\b.jpg"));
    EXPECT_EQ(d.FilterIndex(), 2);
}

namespace {

// The names the file dialog's list shows, once they have stopped changing.
QStringList ShownNames(QFileDialog* dlg)
{
    auto* view = dlg->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view) return {};
    QStringList names, last;
    int stable = 0;
    // A list that never settles within the wait is returned as it last stood: the caller's
    // comparison then shows what it held.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            names.clear();
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r) names << view->model()->index(r, 0, root).data().toString();
            names.sort();
            stable = (names == last && !names.isEmpty()) ? stable + 1 : 0;
            last = names;
            return stable >= 5;
        },
        5000));
    return names;
}

} // namespace

TEST(ComDlgReal, ProgramPairListsTheFilesOneMayExecute)
{
    TestDrive t;
    t.Dir("dir\\sub");
    for (const char* name : {"prog", "tool.sh", "data.txt", "readme", "setup.exe"}) t.Put(std::string("dir\\") + name, "x");
    for (const char* name : {"prog", "tool.sh"}) ::chmod(t.Host(std::string("dir/") + name).c_str(), 0755);
    clsComDlg d;
    d.Filter(kProgramFilter);
    d.FilterIndex(1);
    d.Flags(OFN_FILEMUSTEXIST);
    d.FileName(t.Win("dir\\"));
    QStringList programs, all;
    formtest::OnModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        programs = ShownNames(dlg);
        formtest::SaveShot(dlg, "clsComDlg-programs");
        // The user picks the second pair in the list of pairs.
        for (auto* combo : dlg->findChildren<QComboBox*>()) {
            if (combo->count() != 2) continue;
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_Down);
        }
        all = ShownNames(dlg);
        dlg->reject();
    });
    d.Action(1);
    EXPECT_EQ(programs, (QStringList{"prog", "sub", "tool.sh"}));
    EXPECT_EQ(all, (QStringList{"data.txt", "prog", "readme", "setup.exe", "sub", "tool.sh"}));
}

TEST(ComDlgReal, PatternsSplitAtSemicolonsAndTheChosenPairComesBack)
{
    TestDrive t;
    t.Dir("dir");
    clsComDlg d;
    d.Filter("画像|*.jpg;*.jpeg|全てのﾌｧｲﾙ(*.*)|*.*");
    d.FilterIndex(1);
    d.FileName(t.Win("dir\\a.jpg"));
    QStringList filters;
    formtest::OnModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        filters = dlg->nameFilters();
        dlg->selectNameFilter(filters.value(1));
        dlg->reject();
    });
    d.Action(1);
    EXPECT_EQ(filters.value(0), QString::fromUtf8("画像 (*.jpg *.jpeg)"));
    EXPECT_EQ(d.FileName(), "");
    EXPECT_EQ(d.FilterIndex(), 1);

    // The same change confirmed: the second pair comes back.
    d.FileName(t.Win("dir\\a.jpg"));
    formtest::OnModal([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->selectNameFilter(dlg->nameFilters().value(1));
        static_cast<QDialog*>(dlg)->accept();
    });
    d.Action(1);
    EXPECT_EQ(d.FileName(), t.Win("dir\\a.jpg"));
    EXPECT_EQ(d.FilterIndex(), 2);
}

TEST(ComDlgReal, MissingNameRefusedOnlyWhenItMustExist)
{
    TestDrive t;
    t.Dir("dir");
    for (const int32_t flags : {OFN_FILEMUSTEXIST, 0}) {
        clsComDlg d;
        d.Filter(kProgramFilter);
        d.Flags(flags);
        d.FileName(t.Win("dir\\a.jpg"));
        bool refused = false, stillOpen = false;
        QPointer<QTimer> question;
        formtest::OnModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            // Any question the dialog asks about the name is answered and noted.
            question = formtest::OnModal(
                [&](QWidget* box) {
                    refused = true;
                    if (flags == OFN_FILEMUSTEXIST) formtest::SaveShot(box, "clsComDlg-missing");
                    box->close();
                },
                dlg);
            dlg->selectFile(QStringLiteral("missing.jpg"));
            static_cast<QDialog*>(dlg)->accept(); // the file dialog checks the name as its Open button does
            stillOpen = dlg->isVisible();
            if (stillOpen) dlg->reject();
        });
        d.Action(1);
        formtest::Cancel(question);
        if (flags == OFN_FILEMUSTEXIST) {
            EXPECT_TRUE(refused);
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(d.FileName(), "");
        } else {
            EXPECT_FALSE(stillOpen);
            EXPECT_EQ(d.FileName(), t.Win("dir\\missing.jpg"));
            EXPECT_FALSE(refused);
        }
    }
}

TEST(ComDlgReal, SaveAsksAboutReplacingOnlyWhenTold)
{
    TestDrive t;
    t.Dir("dir");
    t.Put("dir\\a.kbk", "old");
    for (const int32_t flags : {0, OFN_OVERWRITEPROMPT}) {
        clsComDlg d;
        d.Filter("Kavrelﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙ(*.kbk)|*.kbk|全てのﾌｧｲﾙ(*.*)|*.*");
        d.FilterIndex(1);
        d.Flags(flags);
        d.DefaultExt("kbk");
        d.FileName(t.Win("dir\\a.kbk"));
        bool asked = false;
        QPointer<QTimer> question;
        formtest::OnModal([&](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            question = formtest::OnModal(
                [&](QWidget* box) {
                    asked = true;
                    auto* mb = qobject_cast<QMessageBox*>(box);
                    if (mb && mb->button(QMessageBox::Yes)) mb->button(QMessageBox::Yes)->click();
                    else box->close();
                },
                dlg);
            static_cast<QDialog*>(dlg)->accept(); // the file dialog checks the name as its Open button does
        });
        d.Action(2);
        formtest::Cancel(question);
        EXPECT_EQ(asked, flags == OFN_OVERWRITEPROMPT) << flags;
        EXPECT_EQ(d.FileName(), t.Win("dir\\a.kbk"));
    }

    // No default extension: a bare name comes back bare.
    clsComDlg d;
    d.Filter("Kavrelﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙ(*.kbk)|*.kbk");
    d.DefaultExt("kbk");
    d.FileName(t.Win("dir\\c"));
    formtest::OnModal([&](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    d.Action(2);
    EXPECT_EQ(d.FileName(), t.Win("dir\\c"));
}
