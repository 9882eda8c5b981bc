/*
 * Lets the user edit the keyword classes and their keywords in a modal dialog. Each button handler
 * takes the chosen class and keyword from the two lists, changes the tables, and then has
 * FillKeyWordList rebuild both lists from the tables, so the widgets carry no data of their own
 * beyond the IDs and the selection. Keyword deletions pass through DeleteOneKeyWord, which also
 * records the ID in m_delKeys; Edit clears that list before the dialog opens and hands it out
 * after it closes. Signals of the class box are blocked during a rebuild, and cboBunrui_Click is
 * then called by hand.
 */
#include "fomKeyWordSetup.h"

#include "FormCommon.h"
#include "KeyWordForms.h"
#include "MainWindowSeams.h"
#include "SystemServices.h"
#include "fomListSelect.h"
#include "fomTextInput.h"
#include "modFileListCtrl.h"
#include "modKeyWordCtrl.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The caller's style adds the default button. Callers go on only when the answer is vbYes, so any
// other way of closing the box counts as a refusal.
platform::MsgBoxResult Ask(const std::string& text, int32_t style)
{
    return platform::MsgBox(text, platform::vbYesNo | style, kAppTitle);
}

void Refuse(const std::string& text) { platform::MsgBox(text, platform::vbOKOnly | platform::vbExclamation, kAppTitle); }

// The answer to a rename that the table refused.
void RenameRefused(int32_t result, const std::string& entered)
{
    // Handlers call this after every rename, successful or not: a result of 0 matches neither test
    // and shows nothing.
    if (result == -2) Refuse(Quoted(entered) + " は既に使用されています");
    if (result == -1) Refuse("変更に失敗しました");
}

} // namespace

fomKeyWordSetup::fomKeyWordSetup(QWidget* parent) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomKeyWordSetup"));
    setWindowTitle(QString::fromUtf8("キーワードの設定"));

    kwform::MakeLists(this, lblBunrui, cboBunrui, lblKeyWord, lstKeyWord);
    cboBunrui->installEventFilter(this);
    lstKeyWord->installEventFilter(this);
    // Qt sends key presses to the list itself but mouse events to its viewport, so both need the
    // filter: one for Enter and Delete, the other for the double click.
    lstKeyWord->viewport()->installEventFilter(this);

    cmdBunruiAdd = kvform::DialogButton(QString::fromUtf8("追加(&A)..."), QStringLiteral("cmdBunruiAdd"), this);
    cmdBunruiEdit = kvform::DialogButton(QString::fromUtf8("変更(&C)..."), QStringLiteral("cmdBunruiEdit"), this);
    cmdBunruiDel = kvform::DialogButton(QString::fromUtf8("削除(&D)"), QStringLiteral("cmdBunruiDel"), this);
    cmdKeyWordAdd = kvform::DialogButton(QString::fromUtf8("追加(&N)..."), QStringLiteral("cmdKeyWordAdd"), this);
    cmdKeyWordEdit = kvform::DialogButton(QString::fromUtf8("変更(&E)..."), QStringLiteral("cmdKeyWordEdit"), this);
    cmdKeyWordDel = kvform::DialogButton(QString::fromUtf8("削除(&R)"), QStringLiteral("cmdKeyWordDel"), this);
    cmdKeyWordBunrui = kvform::DialogButton(QString::fromUtf8("分類変更(&B)..."), QStringLiteral("cmdKeyWordBunrui"), this);
    cmdUp = kvform::DialogButton(QString::fromUtf8("↑"), QStringLiteral("cmdUp"), this);
    cmdDown = kvform::DialogButton(QString::fromUtf8("↓"), QStringLiteral("cmdDown"), this);
    cmdAsc = kvform::DialogButton(QString::fromUtf8("昇"), QStringLiteral("cmdAsc"), this);
    cmdDec = kvform::DialogButton(QString::fromUtf8("降"), QStringLiteral("cmdDec"), this);
    cmdOK = kvform::DialogButton(QString::fromUtf8("戻る"), QStringLiteral("cmdOK"), this);
    cmdOK->setDefault(true);
    for (QPushButton* b : {cmdUp, cmdDown, cmdAsc, cmdDec}) b->setFixedWidth(41);

    connect(cboBunrui, &QComboBox::currentIndexChanged, this, [this] { cboBunrui_Click(); });
    connect(cmdBunruiAdd, &QPushButton::clicked, this, [this] { cmdBunruiAdd_Click(); });
    connect(cmdBunruiEdit, &QPushButton::clicked, this, [this] { cmdBunruiEdit_Click(); });
    connect(cmdBunruiDel, &QPushButton::clicked, this, [this] { cmdBunruiDel_Click(); });
    connect(cmdKeyWordAdd, &QPushButton::clicked, this, [this] { cmdKeyWordAdd_Click(); });
    connect(cmdKeyWordEdit, &QPushButton::clicked, this, [this] { cmdKeyWordEdit_Click(); });
    connect(cmdKeyWordDel, &QPushButton::clicked, this, [this] { cmdKeyWordDel_Click(); });
    connect(cmdKeyWordBunrui, &QPushButton::clicked, this, [this] { cmdKeyWordBunrui_Click(); });
    connect(cmdUp, &QPushButton::clicked, this, [this] { cmdUp_Click(); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { cmdDown_Click(); });
    // The number is the order passed on to SortKeyWord: 0 ascending, 1 descending.
    connect(cmdAsc, &QPushButton::clicked, this, [this] { cmdSort_Click(0); });
    connect(cmdDec, &QPushButton::clicked, this, [this] { cmdSort_Click(1); });
    // Esc and the close box close as this button does; every way out reports the deletions.
    connect(cmdOK, &QPushButton::clicked, this, [this] { reject(); });

    auto* classButtons = new QHBoxLayout;
    classButtons->setSpacing(6);
    for (QPushButton* b : {cmdBunruiAdd, cmdBunruiEdit, cmdBunruiDel}) classButtons->addWidget(b);

    auto pair = [](QPushButton* a, QPushButton* b) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(a);
        row->addWidget(b);
        row->addStretch(1);
        return row;
    };
    auto* keyButtons = new QVBoxLayout;
    keyButtons->setSpacing(6);
    for (QPushButton* b : {cmdKeyWordAdd, cmdKeyWordEdit, cmdKeyWordDel, cmdKeyWordBunrui}) keyButtons->addWidget(b);
    keyButtons->addSpacing(10);
    keyButtons->addLayout(pair(cmdUp, cmdDown));
    keyButtons->addLayout(pair(cmdAsc, cmdDec));
    keyButtons->addStretch(1);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    grid->addWidget(lblBunrui, 0, 0);
    grid->addWidget(cboBunrui, 1, 0);
    grid->addLayout(classButtons, 1, 1);
    grid->addItem(new QSpacerItem(0, 8), 2, 0);
    grid->addWidget(lblKeyWord, 3, 0);
    grid->addWidget(lstKeyWord, 4, 0);
    grid->addLayout(keyButtons, 4, 1);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(10);
    all->addLayout(grid);
    all->addLayout(kvform::ButtonRow({cmdOK}));
    all->setSizeConstraint(QLayout::SetFixedSize);
}

int32_t fomKeyWordSetup::Edit(std::vector<int32_t>& delkeys)
{
    // Loading comes before exec because it empties m_delKeys; otherwise a second call on the same
    // object would report the first call's deletions again. The result of exec is ignored, so the
    // list is handed out however the dialog closed, and it replaces what delkeys held.
    Form_Load();
    exec();
    delkeys = m_delKeys;
    return static_cast<int32_t>(m_delKeys.size());
}

void fomKeyWordSetup::Form_Load()
{
    m_delKeys.clear();
    FillBunruiList();
    cboBunrui->setFocus();
}

void fomKeyWordSetup::AddDelKey(int32_t ID)
{
    // Deleting 7, then 3, then a new keyword that got 7 again leaves {7, 3}, and Edit returns 2.
    if (std::find(m_delKeys.begin(), m_delKeys.end(), ID) == m_delKeys.end()) m_delKeys.push_back(ID);
}

int32_t fomKeyWordSetup::CrntBunrui() const
{
    const int i = cboBunrui->currentIndex();
    return i < 0 ? -1 : cboBunrui->itemData(i).toInt();
}

int32_t fomKeyWordSetup::CrntKeyWord() const
{
    // An empty list or one without a current row gives a null item, hence the -1. Handlers test
    // for negative values only, so 0 counts as a valid ID.
    const QListWidgetItem* item = lstKeyWord->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

void fomKeyWordSetup::FillBunruiList()
{
    {
        // Clearing the box and adding its first item both change the current index. Unblocked,
        // each change would refill the keyword list while the class list is still half built.
        const QSignalBlocker block(cboBunrui);
        cboBunrui->clear();
        const int32_t n = kwform::AddClasses(cboBunrui);
        cboBunrui->setCurrentIndex(n > 0 ? 0 : -1);
    }
    // Choosing a class by program fills the keyword list as a choice by hand does.
    cboBunrui_Click();
}

void fomKeyWordSetup::cboBunrui_Click()
{
    lstKeyWord->clear();
    const int32_t bunrui = CrntBunrui();
    // Without a class the keyword list just stays empty.
    if (bunrui >= 0) kwform::FillKeyWords(lstKeyWord, bunrui);
}

void fomKeyWordSetup::FillKeyWordList(int32_t BunruiID, int32_t KeyWordID)
{
    // The rebuild chooses the first class, and the requested one is chosen afterwards. When that
    // is another class, the keyword list is therefore filled a second time.
    FillBunruiList();
    // findData gives -1 for an ID that is not in the box, which leaves the first class showing,
    // just as a negative BunruiID does.
    const int i = BunruiID >= 0 ? cboBunrui->findData(BunruiID) : -1;
    if (i >= 0 && i != cboBunrui->currentIndex()) {
        {
            const QSignalBlocker block(cboBunrui);
            cboBunrui->setCurrentIndex(i);
        }
        cboBunrui_Click();
    }
    if (KeyWordID >= 0) {
        // Rows are matched by the ID stored in them, not by name. If the keyword is not in the
        // class shown, no row matches and the selection stays as the fill left it.
        for (int row = 0; row < lstKeyWord->count(); ++row) {
            if (lstKeyWord->item(row)->data(Qt::UserRole).toInt() != KeyWordID) continue;
            lstKeyWord->setCurrentRow(row);
            break;
        }
    }
}

void fomKeyWordSetup::DeleteOneKeyWord(int32_t ID)
{
    // The files first, so that an ID handed out again carries no old assignments.
    FL_DelKeyWord(ID);
    DeleteKeyWord(ID);
    AddDelKey(ID);
}

void fomKeyWordSetup::cmdBunruiAdd_Click()
{
    fomTextInput input(this);
    const std::string text = input.Edit("", "分類の追加", "新たな分類を入力して下さい");
    if (text.empty()) return;
    // AddBunrui's result is used directly as the class to show, so a class just added appears
    // chosen, with no keyword looked for.
    FillKeyWordList(AddBunrui(text), -1);
}

void fomKeyWordSetup::cmdBunruiEdit_Click()
{
    const int32_t bunrui = CrntBunrui();
    if (bunrui < 0) return;
    fomTextInput input(this);
    const std::string text = input.Edit(GetBunruiName(bunrui), "分類名の変更", "分類を編集して下さい");
    // Blanks alone count as no name here, but a name that passes goes on to RenameBunrui exactly
    // as entered.
    if (TrimSpaces(text).empty()) return;
    const int32_t r = RenameBunrui(bunrui, text);
    RenameRefused(r, text);
    // A refused rename leaves both lists untouched, so the class and keyword chosen before stay
    // chosen.
    if (r == 0) FillKeyWordList(bunrui, -1);
}

void fomKeyWordSetup::cmdBunruiDel_Click()
{
    const int32_t bunrui = CrntBunrui();
    if (bunrui < 0) return;
    if (Ask(Quoted(GetBunruiName(bunrui)) + " を削除します。宜しいですか？", platform::vbDefaultButton1) != platform::vbYes)
        return;
    std::vector<int32_t> ids;
    // The IDs are collected before anything is deleted, so the loop below does not depend on a
    // list that shrinks under it. Both questions also come before the first deletion: answering No
    // to either changes nothing.
    const int32_t n = ListKeyWord(bunrui, ids);
    if (n > 0 && Ask("この分類は幾つかのキーワードを含んでいます。これらのキーワードはすべて削除されますが宜しいですか？",
                     platform::vbDefaultButton1) != platform::vbYes)
        return;
    // The keywords go one at a time through DeleteOneKeyWord so that the files and m_delKeys
    // follow each deletion. The class goes last, once its keywords are gone.
    for (int32_t i = 0; i < n; ++i) DeleteOneKeyWord(ids[static_cast<size_t>(i)]);
    DeleteBunrui(bunrui);
    FillKeyWordList(-1, -1);
}

void fomKeyWordSetup::cmdKeyWordAdd_Click()
{
    const int32_t bunrui = CrntBunrui();
    if (bunrui < 0) return;
    fomTextInput input(this);
    const std::string text =
        input.Edit("", "キーワードの追加", Quoted(GetBunruiName(bunrui)) + " に属する新たなキーワードを入力して下さい");
    if (text.empty()) return;
    // A name that another class holds already adds nothing; that keyword stays where it is.
    FillKeyWordList(bunrui, AddKeyWord(text, bunrui));
}

void fomKeyWordSetup::cmdKeyWordEdit_Click()
{
    const int32_t bunrui = CrntBunrui(), key = CrntKeyWord();
    // The class box may have a choice while the keyword list is empty or has no current row, so
    // both IDs are tested.
    if (bunrui < 0 || key < 0) return;
    fomTextInput input(this);
    const std::string text = input.Edit(GetKeyWordName(key), "キーワード名の変更", "キーワード名を編集して下さい");
    if (text.empty()) return;
    const int32_t r = RenameKeyWord(key, text);
    RenameRefused(r, text);
    if (r == 0) FillKeyWordList(bunrui, key);
}

void fomKeyWordSetup::cmdKeyWordDel_Click()
{
    const int32_t bunrui = CrntBunrui(), key = CrntKeyWord();
    if (bunrui < 0 || key < 0) return;
    // The second button, No, is the default, so pressing Enter in this question does not delete.
    if (Ask(Quoted(GetKeyWordName(key)) + " を削除します。宜しいですか？", platform::vbDefaultButton2) != platform::vbYes)
        return;
    DeleteOneKeyWord(key);
    FillKeyWordList(bunrui, -1);
}

void fomKeyWordSetup::cmdKeyWordBunrui_Click()
{
    const int32_t bunrui = CrntBunrui(), key = CrntKeyWord();
    if (bunrui < 0 || key < 0) return;
    std::vector<int32_t> ids;
    const int32_t n = ListBunrui(ids);
    std::vector<std::string> names;
    int32_t crnt = -1;
    // names and ids run in parallel, so a row in the chooser is an index into ids. With ids {4, 9,
    // 2} and class 9 shown, crnt is 1; choosing row 2 then moves the keyword to class 2.
    for (int32_t i = 0; i < n; ++i) {
        names.push_back(GetBunruiName(ids[static_cast<size_t>(i)]));
        if (ids[static_cast<size_t>(i)] == bunrui) crnt = i;
    }
    fomListSelect chooser(this);
    const int32_t chosen = chooser.Edit(names, n, Quoted(GetKeyWordName(key)) + " の移動先の分類を選択してください｡",
                                        "キーワードの移動", crnt);
    if (chosen < 0 || chosen >= n) return;
    const int32_t to = ids[static_cast<size_t>(chosen)];
    SetKeyWordBunrui(key, to);
    // The view follows the keyword to its new class, but the keyword is not selected there.
    FillKeyWordList(to, -1);
}

void fomKeyWordSetup::cmdUp_Click()
{
    const int row = lstKeyWord->currentRow();
    // This covers both no current row (-1) and the top row (0), which has nothing above it.
    if (row < 1) return;
    const int32_t key = CrntKeyWord();
    SwapKeyWord(key, lstKeyWord->item(row - 1)->data(Qt::UserRole).toInt());
    // Passing the key selects the moved keyword again, so repeated clicks keep moving the same
    // one.
    FillKeyWordList(CrntBunrui(), key);
}

void fomKeyWordSetup::cmdDown_Click()
{
    const int row = lstKeyWord->currentRow();
    // With 5 rows, row 4 is the last: 4 + 1 >= 5 ends the call before a missing row is read.
    if (row < 0 || row + 1 >= lstKeyWord->count()) return;
    const int32_t key = CrntKeyWord();
    // The row below may lie several slots away, past other classes' keywords and free slots.
    SwapKeyWord(key, lstKeyWord->item(row + 1)->data(Qt::UserRole).toInt());
    FillKeyWordList(CrntBunrui(), key);
}

void fomKeyWordSetup::cmdSort_Click(int32_t order)
{
    const int32_t bunrui = CrntBunrui();
    if (bunrui < 0) return;
    const char* way = order == 0 ? " のキーワードを昇順に並べ替えます。宜しいですか？" : " のキーワードを降順に並べ替えます。宜しいですか？";
    if (Ask(Quoted(GetBunruiName(bunrui)) + way, platform::vbDefaultButton2) != platform::vbYes) return;
    // The key is noted before the lists are rebuilt, so the same keyword is looked up again at its
    // new row. Without a current keyword it is -1, and the rebuild looks for none.
    const int32_t key = CrntKeyWord();
    SortKeyWord(bunrui, order);
    FillKeyWordList(bunrui, key);
}

bool fomKeyWordSetup::eventFilter(QObject* watched, QEvent* event)
{
    // Enter renames and Delete deletes where the focus is; neither reaches the default button.
    if (event->type() == QEvent::KeyPress && (watched == cboBunrui || watched == lstKeyWord)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main Enter key and the one on the number pad as different keys.
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter || key == Qt::Key_Delete) {
            if (watched == cboBunrui)
                enter ? cmdBunruiEdit_Click() : cmdBunruiDel_Click();
            else
                enter ? cmdKeyWordEdit_Click() : cmdKeyWordDel_Click();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == lstKeyWord->viewport()) {
        // The row double-clicked is the one renamed, as its first click made it current.
        if (QListWidgetItem* item = lstKeyWord->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            lstKeyWord->setCurrentItem(item);
        // A double click below the last row finds no item; the rename then applies to the current
        // keyword, or ends at once if there is none.
        cmdKeyWordEdit_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
