/*
 * Shows the file-type table as a checkable list and passes each user action straight to the table
 * functions. After a move, an edit, an addition or a deletion the list is rebuilt by
 * FillPicTypeList(), so the table stays the source and the widget only mirrors it. Each row
 * carries its type's id, and SelectedIndex() and ItemID() lead from the selection to that id.
 * While m_refill is set, the button and tick handlers do nothing. Editing and adding exchange the
 * record with fomPicTypeEdit through the global EditPicType.
 */
#include "fomPicTypeList.h"

#include "FormCommon.h"
#include "MainWindowSeams.h"
#include "SystemServices.h"
#include "fomPicTypeEdit.h"
#include "modPicTypeCtrl.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Writes a button's state only when it changes.
void Enable(QPushButton* b, bool on)
{
    if (b->isEnabled() != on) b->setEnabled(on);
}

} // namespace

fomPicTypeList::fomPicTypeList(QWidget* parent) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomPicTypeList"));
    setWindowTitle(QString::fromUtf8("ファイルタイプの設定"));

    lstPicTypeList = new QListWidget(this);
    lstPicTypeList->setObjectName(QStringLiteral("lstPicTypeList"));
    lstPicTypeList->setSelectionMode(QAbstractItemView::SingleSelection);
    lstPicTypeList->setFixedSize(260, 240);
    // Routes the list's key presses through eventFilter(), which picks out the Delete key.
    lstPicTypeList->installEventFilter(this);

    cmdUp = kvform::DialogButton(QString::fromUtf8("↑"), QStringLiteral("cmdUp"), this);
    cmdDown = kvform::DialogButton(QString::fromUtf8("↓"), QStringLiteral("cmdDown"), this);
    cmdEdit = kvform::DialogButton(QString::fromUtf8("編集(&E)..."), QStringLiteral("cmdEdit"), this);
    cmdAdd = kvform::DialogButton(QString::fromUtf8("追加(&N)..."), QStringLiteral("cmdAdd"), this);
    cmdDel = kvform::DialogButton(QString::fromUtf8("削除(&R)"), QStringLiteral("cmdDel"), this);
    cmdExit = kvform::DialogButton(QString::fromUtf8("戻る"), QStringLiteral("cmdExit"), this);
    cmdExit->setDefault(true);
    // The edit button is watched for the special right press; its ordinary click still arrives
    // through the clicked signal.
    cmdEdit->installEventFilter(this);
    // A hidden button keeps its place, so that revealing it moves nothing.
    for (QPushButton* b : {cmdAdd, cmdDel}) {
        QSizePolicy p = b->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        b->setSizePolicy(p);
    }

    Label1 = new QLabel(QString::fromUtf8("※1 左のチェックを外すと無効になります。"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QString::fromUtf8("※2 対応する拡張子が重複する場合、上位にあるものが有効になります。"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel* l : {Label1, Label2}) l->setTextFormat(Qt::PlainText);

    // Row and selection can change independently, for instance when Ctrl+click deselects the
    // current row, so both signals refresh the buttons.
    connect(lstPicTypeList, &QListWidget::currentRowChanged, this, [this] { SetButtons(); });
    connect(lstPicTypeList, &QListWidget::itemSelectionChanged, this, [this] { SetButtons(); });
    connect(lstPicTypeList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { lstPicTypeList_ItemCheck(item); });
    connect(lstPicTypeList, &QListWidget::itemDoubleClicked, this, [this] { cmdEdit_Click(); });
    connect(cmdUp, &QPushButton::clicked, this, [this] { cmdUp_Click(); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { cmdDown_Click(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdDel, &QPushButton::clicked, this, [this] { cmdDel_Click(); });
    // "戻る" is the cancel button as well: Esc and the close box close as it does.
    connect(cmdExit, &QPushButton::clicked, this, [this] { reject(); });

    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    for (QPushButton* b : {cmdUp, cmdDown}) side->addWidget(b);
    side->addSpacing(12);
    for (QPushButton* b : {cmdEdit, cmdAdd, cmdDel}) side->addWidget(b);
    side->addStretch(1);
    side->addWidget(cmdExit);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(lstPicTypeList);
    top->addLayout(side);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(6);
    all->addLayout(top);
    all->addSpacing(4);
    all->addWidget(Label1);
    all->addWidget(Label2);
    all->setSizeConstraint(QLayout::SetFixedSize);
}

void fomPicTypeList::View()
{
    Form_Load();
    exec();
}

void fomPicTypeList::Form_Load()
{
    // Adding and deleting stay hidden until they are revealed in this opening.
    cmdAdd->setVisible(false);
    cmdDel->setVisible(false);
    FillPicTypeList();
    lstPicTypeList->setFocus();
}

// Gives the current row only if it is also selected, else -1. The test row < 0 has to come first,
// because item() has nothing to return for such a row.
int32_t fomPicTypeList::SelectedIndex() const
{
    const int row = lstPicTypeList->currentRow();
    if (row < 0 || !lstPicTypeList->item(row)->isSelected()) return -1;
    return row;
}

// The index must be an existing row: the item is used without a null check, so callers test
// SelectedIndex() and the neighbouring bounds first.
int32_t fomPicTypeList::ItemID(int32_t index) const { return lstPicTypeList->item(index)->data(Qt::UserRole).toInt(); }

// Rebuilds the rows from the table and keeps the selection by row number, not by id. A caller that
// wants a moved type to stay selected must therefore set the new row before calling.
void fomPicTypeList::FillPicTypeList()
{
    m_refill = true;
    // Read before clear(), which would lose the current row.
    const int32_t n = SelectedIndex();
    std::vector<int32_t> ids;
    const int32_t count = ListPicType(ids);
    {
        const QSignalBlocker block(lstPicTypeList);
        lstPicTypeList->clear();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = ids[static_cast<size_t>(i)];
            auto* item = new QListWidgetItem(Q(GetPicTypeName(id)));
            item->setData(Qt::UserRole, id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(GetPicTypeEnabled(id) != 0 ? Qt::Checked : Qt::Unchecked);
            lstPicTypeList->addItem(item);
        }
        // The old row is selected again if it still exists, otherwise the first: after deleting
        // row 4 of 5, n = 4 is not below count = 4, so row 0 is chosen.
        if (count > 0) lstPicTypeList->setCurrentRow(n >= 0 && n < count ? n : 0);
    }
    // Cleared before SetButtons(), which would otherwise return at once. The explicit call is
    // needed because the list's signals were blocked during the rebuild.
    m_refill = false;
    SetButtons();
}

void fomPicTypeList::SetButtons()
{
    if (m_refill) return;
    const int32_t i = SelectedIndex();
    Enable(cmdDel, i >= 0);
    Enable(cmdEdit, i >= 0);
    // The first row cannot go up and the last cannot go down: with three rows, row 0 enables only
    // "↓" of the two, row 1 both, and row 2 only "↑". Without a selection i is -1 and both are
    // off.
    Enable(cmdUp, i > 0);
    Enable(cmdDown, i >= 0 && i < lstPicTypeList->count() - 1);
}

// Writes a tick to the table as soon as it changes. The flag test keeps ticks set by a rebuild
// from being written back as if the user had made them.
void fomPicTypeList::lstPicTypeList_ItemCheck(QListWidgetItem* item)
{
    if (m_refill) return;
    const int row = lstPicTypeList->row(item);
    // row() gives -1 for an item that is not in the list, and ItemID() could not be called with
    // that.
    if (row < 0) return;
    SetPicTypeEnabled(ItemID(row), item->checkState() == Qt::Checked ? 1 : 0);
}

void fomPicTypeList::cmdUp_Click()
{
    const int32_t i = SelectedIndex();
    if (i > 0) {
        // Both ids are taken from the rows as still displayed; the widget's items do not move
        // until the rebuild.
        SwapPicType(ItemID(i), ItemID(i - 1));
        // The selection follows the moved type: from row 2, row 1 becomes current, and
        // FillPicTypeList() then reads and restores row 1.
        lstPicTypeList->setCurrentRow(i - 1);
    }
    FillPicTypeList();
}

void fomPicTypeList::cmdDown_Click()
{
    const int32_t i = SelectedIndex();
    // Mirror of cmdUp_Click(), with the last row as the limit so that i + 1 is an existing row.
    if (i >= 0 && i < lstPicTypeList->count() - 1) {
        SwapPicType(ItemID(i), ItemID(i + 1));
        lstPicTypeList->setCurrentRow(i + 1);
    }
    FillPicTypeList();
}

void fomPicTypeList::cmdEdit_Click()
{
    const int32_t i = SelectedIndex();
    // The order matters: ItemID() is evaluated only for a valid row. GetPicType() fills
    // EditPicType, which the edit dialog reads, and a result other than 0 ends the action before
    // any dialog opens.
    if (i < 0 || GetPicType(EditPicType, ItemID(i)) != 0) return;
    fomPicTypeEdit edit(this);
    // A cancelled dialog leaves the table and the list untouched.
    if (edit.Edit() != 0) return;
    UpdatePicType(EditPicType);
    FillPicTypeList();
}

void fomPicTypeList::cmdAdd_Click()
{
    // Must run before Edit(), since EditPicType may still hold the row edited last. The dialog
    // lets the name be typed only while TypeName is empty.
    InitPicTypeRec(EditPicType);
    fomPicTypeEdit edit(this);
    if (edit.Edit() != 0) return;
    AddPicType(EditPicType);
    // The rebuild restores the previously selected row; the added type is not selected on purpose
    // here.
    FillPicTypeList();
}

void fomPicTypeList::cmdDel_Click()
{
    const int32_t i = SelectedIndex();
    if (i < 0) return;
    // The question quotes the name from the list row, the same row whose id is deleted below.
    const std::string question = "\"" + lstPicTypeList->item(i)->text().toStdString() + "\" を削除します。宜しいですか？";
    // Only vbNo stops the deletion, and the first button is the preset one.
    if (platform::MsgBox(question, platform::vbYesNo | platform::vbDefaultButton1, kAppTitle) == platform::vbNo) return;
    DeletePicType(ItemID(i));
    FillPicTypeList();
}

// Handles two events ahead of the widgets themselves. The revealing press is still passed on to
// the button, while a handled Delete key is consumed by returning true.
bool fomPicTypeList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == cmdEdit && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        // Only Shift, Ctrl and Alt are compared, so other modifier bits have no influence.
        // Shift+Ctrl matches, whereas Shift+Ctrl+Alt leaves an extra bit and does not.
        const Qt::KeyboardModifiers held = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (e->button() == Qt::RightButton && held == (Qt::ShiftModifier | Qt::ControlModifier)) {
            cmdAdd->setVisible(true);
            cmdDel->setVisible(true);
        }
    } else if (watched == lstPicTypeList && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            // Goes through the same handler as the button, so the selection test and the question
            // apply here as well.
            cmdDel_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
