/*
 * Fills a dialog from one file-type record, lets the user change it, and collects the widgets back
 * into the record on OK. Edit() copies the global EditPicType into m_rec, Form_Load() turns m_rec
 * into widget contents, and cmdExit_Click() checks the widgets and rebuilds m_rec from them.
 * Between those two points the widgets alone hold the user's changes. The program combo box and
 * the check list carry program ids as item data, and their handlers keep the standard program and
 * the ticks in step. Patterns pass through AskSfx() and FindSfx() before they reach the list.
 */
#include "fomPicTypeEdit.h"

#include "FormCommon.h"
#include "SystemServices.h"
#include "fomTextInput.h"
#include "modProgramCtrl.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

PicTypeRec EditPicType;

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr const char* kSfxTitle = "拡張子の編集";
constexpr const char* kSfxPrompt = "拡張子を編集して下さい。\r\nワイルドカード(*,?)を使用して指定します。（例 *.bmp）";

// Patterns are the same when they differ only in the letter case the table folds.
bool SameSfx(const QString& a, const QString& b)
{
    // Only code units below 128 are folded, so "*.BMP" equals "*.bmp", while full-width letters
    // must match exactly. The early size test also keeps b[i] within range in the loop.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        QChar x = a[i], y = b[i];
        if (x.unicode() < 128) x = x.toLower();
        if (y.unicode() < 128) y = y.toLower();
        if (x != y) return false;
    }
    return true;
}

QLabel* FieldLabel(const char* text, const char* name, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Works in two passes, the ends first and then the start: " ..bmp " becomes "..bmp" and then
// "bmp". "*.bmp" stays whole, because its full stop does not come first.
std::string TidyPicTypeSfx(std::string_view text)
{
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    // A non-blank character is known to exist here, so e is a valid position and not less than b.
    const size_t e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);
    const size_t start = text.find_first_not_of(" .");
    // Text made only of blanks and full stops, such as " . .", ends as an empty string, which the
    // callers take as no pattern.
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

fomPicTypeEdit::fomPicTypeEdit(QWidget* parent) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomPicTypeEdit"));
    setWindowTitle(QString::fromUtf8("ファイルタイプの設定"));

    txtCaption = new QLineEdit(this);
    txtCaption->setObjectName(QStringLiteral("txtCaption"));
    cboProgram = new QComboBox(this);
    cboProgram->setObjectName(QStringLiteral("cboProgram"));
    cboProgram->setEditable(false);
    lstProgram = new QListWidget(this);
    lstProgram->setObjectName(QStringLiteral("lstProgram"));
    lstSfx = new QListWidget(this);
    lstSfx->setObjectName(QStringLiteral("lstSfx"));
    lstSfx->setSelectionMode(QAbstractItemView::SingleSelection);
    Label1 = FieldLabel("種類の名前：", "Label1", txtCaption, this);
    Label2 = FieldLabel("標準プログラム(&D)：", "Label2", cboProgram, this);
    Label3 = FieldLabel("選択可能プログラム(&P)：", "Label3", lstProgram, this);
    Label4 = FieldLabel("拡張子(&X)：", "Label4", lstSfx, this);

    cmdSfxAdd = kvform::DialogButton(QString::fromUtf8("追加(&N)..."), QStringLiteral("cmdSfxAdd"), this);
    cmdSfxEdit = kvform::DialogButton(QString::fromUtf8("変更(&E)..."), QStringLiteral("cmdSfxEdit"), this);
    cmdSfxDel = kvform::DialogButton(QString::fromUtf8("削除(&R)"), QStringLiteral("cmdSfxDel"), this);
    cmdExit = kvform::DialogButton(QStringLiteral("OK"), QStringLiteral("cmdExit"), this);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdExit->setDefault(true);

    // activated comes from a user's choice only, so the setCurrentIndex() calls in this class do
    // not run cboProgram_Click().
    connect(cboProgram, &QComboBox::activated, this, [this] { cboProgram_Click(); });
    // itemChanged also fires when code alters an item, so the tick set by cboProgram_Click() comes
    // through this handler too.
    connect(lstProgram, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { lstProgram_ItemCheck(item); });
    connect(cmdSfxAdd, &QPushButton::clicked, this, [this] { cmdSfxAdd_Click(); });
    connect(cmdSfxEdit, &QPushButton::clicked, this, [this] { cmdSfxEdit_Click(); });
    connect(cmdSfxDel, &QPushButton::clicked, this, [this] { cmdSfxDel_Click(); });
    connect(lstSfx, &QListWidget::itemDoubleClicked, this, [this] { cmdSfxEdit_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    // Esc and the close box cancel as this button does.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    txtCaption->setFixedWidth(300);
    cboProgram->setFixedWidth(300);
    lstProgram->setFixedSize(300, 110);
    lstSfx->setFixedSize(200, 110);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(Label1, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(txtCaption, 0, 1);
    grid->addWidget(Label2, 1, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(cboProgram, 1, 1);
    grid->addWidget(Label3, 2, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(lstProgram, 2, 1);
    grid->addWidget(Label4, 3, 0, Qt::AlignRight | Qt::AlignTop);
    auto* sfxRow = new QHBoxLayout;
    sfxRow->setSpacing(8);
    sfxRow->addWidget(lstSfx);
    auto* sfxButtons = new QVBoxLayout;
    sfxButtons->setSpacing(6);
    for (QPushButton* b : {cmdSfxAdd, cmdSfxEdit, cmdSfxDel}) sfxButtons->addWidget(b);
    sfxButtons->addStretch(1);
    sfxRow->addLayout(sfxButtons);
    grid->addLayout(sfxRow, 3, 1);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(12);
    all->addLayout(grid);
    all->addLayout(kvform::ButtonRow({cmdExit, cmdCancel}));
    // The dialog takes its size from the layout and cannot be resized by the user.
    all->setSizeConstraint(QLayout::SetFixedSize);
}

int32_t fomPicTypeEdit::Edit()
{
    m_rec = EditPicType;
    // Set before exec() so that each way of closing other than a completed cmdExit_Click() returns
    // -1 and leaves EditPicType alone.
    m_result = -1;
    Form_Load();
    exec();
    if (m_result == 0) EditPicType = m_rec;
    return m_result;
}

void fomPicTypeEdit::Form_Load()
{
    txtCaption->setText(Q(m_rec.TypeName));
    // The name of an existing type is fixed; a new type is named here.
    txtCaption->setReadOnly(!m_rec.TypeName.empty());

    // The stored count is held between 0 and the array's size before it is used as a loop limit: a
    // count of 5 over 3 elements reads 3, and a negative count reads none.
    const int32_t nNo = std::clamp<int32_t>(m_rec.nNoProg, 0, static_cast<int32_t>(m_rec.NoProgs.Size()));
    const auto notOffered = [&](int32_t id) {
        for (int32_t k = 0; k < nNo; ++k)
            if (m_rec.NoProgs[static_cast<size_t>(k)] == id) return true;
        return false;
    };
    std::vector<int32_t> ids;
    const int32_t count = ListProgram(ids);
    {
        // Both widgets are silenced while they are rebuilt, so that no handler compares a
        // half-filled list with the combo box. The blockers end with this block.
        const QSignalBlocker b1(cboProgram);
        const QSignalBlocker b2(lstProgram);
        cboProgram->clear();
        lstProgram->clear();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = ids[static_cast<size_t>(i)];
            const std::string title = GetProgramTitle(id);
            // Separator lines belong to menus only.
            if (title == "-") continue;
            // Skipped separators make the row number differ from the index in ids, so the id
            // travels with the entry. Later code must find programs by this id and not by
            // position.
            cboProgram->addItem(Q(title), id);
            auto* item = new QListWidgetItem(Q(title));
            item->setData(Qt::UserRole, id);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // The record lists the programs that are not offered, so a program missing from
            // NoProgs, for instance one registered later, appears ticked.
            item->setCheckState(notOffered(id) ? Qt::Unchecked : Qt::Checked);
            lstProgram->addItem(item);
        }
        // findData() gives -1 when the stored program is no longer listed. The first entry then
        // stands in, and OK stores that entry's id; with no programs at all the index stays -1.
        const int std = cboProgram->findData(m_rec.StdProg);
        cboProgram->setCurrentIndex(std >= 0 ? std : (cboProgram->count() > 0 ? 0 : -1));
    }

    lstSfx->clear();
    // Same guard as for NoProgs: SfxList can hold more elements than there are patterns, and nSfx
    // tells how many count.
    const int32_t nSfx = std::clamp<int32_t>(m_rec.nSfx, 0, static_cast<int32_t>(m_rec.SfxList.Size()));
    for (int32_t i = 0; i < nSfx; ++i) lstSfx->addItem(Q(m_rec.SfxList[static_cast<size_t>(i)]));
    if (lstSfx->count() > 0) lstSfx->setCurrentRow(0);
    if (txtCaption->isReadOnly()) cboProgram->setFocus();
    else txtCaption->setFocus();
}

// Makes sure the standard program is also an offered one by ticking the list item with the same
// id. The tick re-enters lstProgram_ItemCheck(), which returns at once for a checked item, so the
// two handlers do not chase each other.
void fomPicTypeEdit::cboProgram_Click()
{
    const int i = cboProgram->currentIndex();
    if (i < 0) return;
    for (int k = 0; k < lstProgram->count(); ++k) {
        QListWidgetItem* item = lstProgram->item(k);
        if (item->data(Qt::UserRole) == cboProgram->itemData(i)) item->setCheckState(Qt::Checked);
    }
}

void fomPicTypeEdit::lstProgram_ItemCheck(QListWidgetItem* item)
{
    if (item->checkState() == Qt::Checked) return;
    const int i = cboProgram->currentIndex();
    // Unticking the standard program gives the choice back to the first one.
    if (i >= 0 && cboProgram->itemData(i) == item->data(Qt::UserRole)) cboProgram->setCurrentIndex(0);
}

// A cancelled prompt and an answer that tidies to nothing both give "", and both callers then
// leave the list as it is.
std::string fomPicTypeEdit::AskSfx(const std::string& text)
{
    fomTextInput input(this);
    return TidyPicTypeSfx(input.Edit(text, kSfxTitle, kSfxPrompt));
}

// Rows start at 0, so passing -1 for except compares the pattern with the whole list.
int32_t fomPicTypeEdit::FindSfx(const QString& sfx, int32_t except) const
{
    for (int k = 0; k < lstSfx->count(); ++k)
        if (k != except && SameSfx(lstSfx->item(k)->text(), sfx)) return k;
    return -1;
}

void fomPicTypeEdit::cmdSfxAdd_Click()
{
    const QString sfx = Q(AskSfx(""));
    if (sfx.isEmpty()) return;
    // A pattern already present is not added twice; its row is selected instead, so typing "*.BMP"
    // moves to an existing "*.bmp".
    const int32_t found = FindSfx(sfx, -1);
    if (found >= 0) {
        lstSfx->setCurrentRow(found);
        return;
    }
    lstSfx->addItem(sfx);
    lstSfx->setCurrentRow(lstSfx->count() - 1);
}

void fomPicTypeEdit::cmdSfxEdit_Click()
{
    const int i = lstSfx->currentRow();
    // The current row and the selection are separate in Qt: Ctrl+click can clear the selection and
    // leave the row current. Nothing is edited unless the row is really selected.
    if (i < 0 || !lstSfx->item(i)->isSelected()) return;
    const QString sfx = Q(AskSfx(lstSfx->item(i)->text().toStdString()));
    if (sfx.isEmpty()) return;
    // Leaving out row i lets an entry change in letter case alone, "*.bmp" to "*.BMP", without
    // being taken for its own duplicate.
    const int32_t n = FindSfx(sfx, i);
    if (n >= 0) {
        // Changed into another entry's pattern: the two become that one entry.
        delete lstSfx->takeItem(i);
        // Removing row i moves the later rows up by one: with i = 1 and n = 3 the remaining entry
        // is now at row 2. With n below i its row is unchanged.
        lstSfx->setCurrentRow(n > i ? n - 1 : n);
        return;
    }
    lstSfx->item(i)->setText(sfx);
}

void fomPicTypeEdit::cmdSfxDel_Click()
{
    const int i = lstSfx->currentRow();
    if (i < 0 || !lstSfx->item(i)->isSelected()) return;
    // takeItem() hands the item to the caller, so it has to be deleted here.
    delete lstSfx->takeItem(i);
    // The selection stays at the same position, or moves to the new last row: deleting row 3 of 4
    // leaves 3 rows and selects row 2. An empty list is left without a selection.
    if (lstSfx->count() > 0) lstSfx->setCurrentRow(std::min(i, lstSfx->count() - 1));
}

// Both checks come before the first write to m_rec, and a refusal returns without closing, so the
// user can correct the entry and press OK again.
void fomPicTypeEdit::cmdExit_Click()
{
    const int32_t refused = platform::vbExclamation | platform::vbOKOnly;
    if (txtCaption->text().isEmpty()) {
        platform::MsgBox("種類の名前が入力されていません", refused);
        return;
    }
    if (lstSfx->count() == 0) {
        platform::MsgBox("拡張子が登録されていません", refused);
        return;
    }
    m_rec.TypeName = txtCaption->text().toStdString();
    const int std = cboProgram->currentIndex();
    // -1 is stored when the program list is empty and there is nothing to choose.
    m_rec.StdProg = std >= 0 ? cboProgram->itemData(std).toInt() : -1;

    // Inverts the ticks back into the record's form: the unticked ids are collected, matching how
    // Form_Load() reads NoProgs.
    std::vector<int32_t> noProgs;
    for (int k = 0; k < lstProgram->count(); ++k)
        if (lstProgram->item(k)->checkState() != Qt::Checked) noProgs.push_back(lstProgram->item(k)->data(Qt::UserRole).toInt());
    m_rec.nNoProg = static_cast<int32_t>(noProgs.size());
    // The array is dimensioned one larger than the count, so the argument is 1 even when each
    // program is offered. Readers must go by nNoProg, not by the array's size; SfxList below
    // follows the same rule with nSfx.
    m_rec.NoProgs.ReDim(noProgs.size() + 1);
    for (size_t k = 0; k < noProgs.size(); ++k) m_rec.NoProgs[k] = noProgs[k];

    m_rec.nSfx = lstSfx->count();
    m_rec.SfxList.ReDim(static_cast<size_t>(m_rec.nSfx) + 1);
    for (int k = 0; k < m_rec.nSfx; ++k) m_rec.SfxList[static_cast<size_t>(k)] = lstSfx->item(k)->text().toStdString();
    // Must be set before the dialog returns to Edit(), which copies m_rec into EditPicType only on
    // 0.
    m_result = 0;
    accept();
}
