/*
 * Runs the modal list in which the user adds, edits, deletes and reorders external programs. Each
 * row carries its program's ID as item data; a handler turns a row into that ID, changes the
 * program table and then calls FillProgramList, which rebuilds every row from the table. Adding
 * and editing pass the record through the shared EditProgramRec, which is filled before the edit
 * dialog runs and stored only after it reports 0. The enabled state of the buttons follows the
 * current row.
 */
#include "fomProgramList.h"

#include "FormCommon.h"
#include "SystemServices.h"
#include "fomProgramEdit.h"
#include "modProgramCtrl.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

fomProgramList::fomProgramList(QWidget* parent) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomProgramList"));
    setWindowTitle(QString::fromUtf8("ソフトウェアの設定"));

    lstProgramList = new QListWidget(this);
    lstProgramList->setObjectName(QStringLiteral("lstProgramList"));
    lstProgramList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstProgramList->setFixedSize(260, 220);
    // Keys pressed in the list pass through eventFilter first, which gives Delete and Enter their
    // meaning here.
    lstProgramList->installEventFilter(this);

    cmdAdd = kvform::DialogButton(QString::fromUtf8("追加(&N)..."), QStringLiteral("cmdAdd"), this);
    cmdEdit = kvform::DialogButton(QString::fromUtf8("編集(&E)..."), QStringLiteral("cmdEdit"), this);
    cmdDel = kvform::DialogButton(QString::fromUtf8("削除(&R)"), QStringLiteral("cmdDel"), this);
    cmdUp = kvform::DialogButton(QString::fromUtf8("↑"), QStringLiteral("cmdUp"), this);
    cmdDown = kvform::DialogButton(QString::fromUtf8("↓"), QStringLiteral("cmdDown"), this);
    cmdExit = kvform::DialogButton(QString::fromUtf8("戻る"), QStringLiteral("cmdExit"), this);
    cmdExit->setDefault(true);

    connect(lstProgramList, &QListWidget::currentRowChanged, this, [this] { lstProgramList_Click(); });
    connect(lstProgramList, &QListWidget::itemDoubleClicked, this, [this] { cmdEdit_Click(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(cmdDel, &QPushButton::clicked, this, [this] { cmdDel_Click(); });
    connect(cmdUp, &QPushButton::clicked, this, [this] { cmdUp_Click(); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { cmdDown_Click(); });
    // Esc and the close box close as this button does.
    connect(cmdExit, &QPushButton::clicked, this, [this] { reject(); });

    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    for (QPushButton* b : {cmdAdd, cmdEdit, cmdDel}) side->addWidget(b);
    side->addSpacing(12);
    for (QPushButton* b : {cmdUp, cmdDown}) side->addWidget(b);
    side->addStretch(1);
    side->addWidget(cmdExit);

    auto* all = new QHBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(10);
    all->addWidget(lstProgramList);
    all->addLayout(side);
    // The layout fixes the window to its size hint, so the user cannot resize it.
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void fomProgramList::View()
{
    Form_Load();
    exec();
}

void fomProgramList::Form_Load()
{
    FillProgramList();
    lstProgramList->setFocus();
}

// The index must be an existing row: item() returns nullptr outside the list, so callers check the
// row first.
int32_t fomProgramList::ItemID(int32_t index) const { return lstProgramList->item(index)->data(Qt::UserRole).toInt(); }

void fomProgramList::FillProgramList()
{
    // Read before clear(), which drops the current row.
    int32_t n = lstProgramList->currentRow();
    std::vector<int32_t> ids;
    const int32_t count = ListProgram(ids);
    {
        // Clearing and refilling would otherwise emit currentRowChanged and run the click handler
        // on a half-built list. The blocker ends with this scope.
        const QSignalBlocker block(lstProgramList);
        lstProgramList->clear();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = ids[static_cast<size_t>(i)];
            // The desktop's association and the viewer are fixed.
            if (id <= 99) continue;
            auto* item = new QListWidgetItem(Q(GetProgramTitle(id)));
            item->setData(Qt::UserRole, id);
            lstProgramList->addItem(item);
        }
        if (lstProgramList->count() > 0) {
            // Keeps the row number, not the program: with row 4 of 5 deleted, 4 is past the four
            // rows left and row 0 is taken; with row 1 deleted, its successor is now row 1.
            if (n < 0 || n >= lstProgramList->count()) n = 0;
            lstProgramList->setCurrentRow(n);
        }
    }
    // Setting the current line runs the list's click handler.
    lstProgramList_Click();
}

void fomProgramList::lstProgramList_Click()
{
    const int i = lstProgramList->currentRow();
    const int count = lstProgramList->count();
    // With no current row i is -1 and all four buttons go off. On row 0 of 3 only the upward move
    // is off, on row 2 only the downward one.
    cmdEdit->setEnabled(i >= 0);
    cmdDel->setEnabled(i >= 0);
    cmdUp->setEnabled(count > 1 && i > 0);
    cmdDown->setEnabled(count > 1 && i >= 0 && i < count - 1);
}

void fomProgramList::cmdAdd_Click()
{
    // The shared record may still hold the row edited last, so it is reset before the dialog takes
    // it.
    InitProgramRec(EditProgramRec);
    fomProgramEdit edit(this);
    if (edit.Edit() != 0) return;
    AddProgram(EditProgramRec);
    FillProgramList();
}

void fomProgramList::cmdEdit_Click()
{
    const int i = lstProgramList->currentRow();
    // The row test comes first, so ItemID is not reached without a row. A program that cannot be
    // read ends the edit before the dialog opens.
    if (i < 0 || GetProgram(EditProgramRec, ItemID(i)) != 0) return;
    fomProgramEdit edit(this);
    if (edit.Edit() != 0) return;
    SetProgram(EditProgramRec);
    FillProgramList();
}

void fomProgramList::cmdDel_Click()
{
    // Deletion goes by the selection, not the current row, so several rows can go at once. The
    // item pointers stay usable through the loop because the list is rebuilt only after it.
    const auto selected = lstProgramList->selectedItems();
    if (selected.isEmpty()) return;
    if (platform::MsgBox("選択中のソフトウェアの登録を削除します。宜しいですか？", platform::vbYesNo) == platform::vbNo) return;
    for (const QListWidgetItem* item : selected) DeleteProgram(item->data(Qt::UserRole).toInt());
    FillProgramList();
}

void fomProgramList::cmdUp_Click()
{
    const int i = lstProgramList->currentRow();
    if (i > 0) {
        SwapProgram(ItemID(i), ItemID(i - 1));
        // FillProgramList restores whatever row is current, so moving there first keeps the
        // highlight on the moved program: from row 3, row 2 is current when the rebuild starts.
        lstProgramList->setCurrentRow(i - 1);
    }
    FillProgramList();
}

void fomProgramList::cmdDown_Click()
{
    const int i = lstProgramList->currentRow();
    // The upper bound keeps ItemID(i + 1) inside the list.
    if (i >= 0 && i < lstProgramList->count() - 1) {
        SwapProgram(ItemID(i), ItemID(i + 1));
        lstProgramList->setCurrentRow(i + 1);
    }
    FillProgramList();
}

bool fomProgramList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lstProgramList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            cmdDel_Click();
            return true;
        }
        // Enter is consumed here; passed on, it could reach the default button cmdExit and close
        // the dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdEdit_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
