// Renaming a row of the folder tree in place: a one-line box laid over the row's caption. A
// folder takes its new name on the disk first and then in the catalogue; an album and a
// virtual folder only in the catalogue. Enter or leaving the box commits, Esc cancels; a name
// that cannot be taken keeps the box open with the reason.
#include "ctlFolderList.h"

#include "DriveTable.h"
#include "CatalogueAutoSave.h"
#include "FileComEntries.h"
#include "SystemServices.h"
#include "modAlbumCtrl.h"
#include "modFileCom.h"
#include "modFolderCtrl.h"
#include "modStdLib.h"
#include "modTextBoxCtrl.h"
#include "modTreePicture.h"
#include "modVirtualCtrl.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QKeyEvent>

namespace {

constexpr int32_t kH = kTreePictureSize;
constexpr int32_t kW = kTreePictureSize;
constexpr int32_t kBar = 16;
constexpr int32_t kMaxPath = 255;

// Blanks at both ends go: the ASCII space, the tab and the ideographic space.
std::string TrimName(const std::string& text)
{
    QString s = QString::fromStdString(text);
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x3000); };
    qsizetype b = 0, e = s.size();
    while (b < e && blank(s.at(b))) ++b;
    while (e > b && blank(s.at(e - 1))) --e;
    return s.mid(b, e - b).toStdString();
}

} // namespace

// The box: Enter and Esc are its own (no character is left, no beep); losing the focus commits.
class TreeNameEdit : public QLineEdit {
public:
    TreeNameEdit(ctlFolderList* tree, QWidget* parent) : QLineEdit(parent), tree_(tree) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const int k = e->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            tree_->txtNameEdit_KeyDown(13, 0);
            return;
        }
        if (k == Qt::Key_Escape) {
            tree_->txtNameEdit_KeyDown(27, 0);
            return;
        }
        tree_->EditKeyFlg = false;
        QLineEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        // A popup menu over the box (its own context menu) is no leaving.
        if (e->reason() == Qt::PopupFocusReason) return;
        tree_->txtNameEdit_LostFocus();
    }

private:
    ctlFolderList* tree_;
};

void ctlFolderList::BuildNameEdit()
{
    auto* box = new TreeNameEdit(this, picPanel);
    box->setObjectName(QStringLiteral("txtNameEdit"));
    box->setFrame(false);
    box->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(window-text); padding: 0px; }"));
    box->hide();
    txtNameEdit = box;
}

void ctlFolderList::mnuFolderReName_Click()
{
    if (CrntIdx < 0 || CrntIdx >= RowCount()) return;
    const FolderListRec& r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.AID >= 0 || r.DID >= 0 || r.VFID >= 0) DirNameChange();
}

void ctlFolderList::DirNameChange()
{
    if (CrntIdx < 1 || CrntIdx >= RowCount()) return;
    const FolderListRec r = Rows[static_cast<size_t>(CrntIdx)];
    if (r.DID >= 0) {
        // A drive root never takes a new name; nor does a folder that cannot be reached.
        if (r.DriveFlg || !IsDIDExist(r.DID) || !CanRenamePath(GetFolderPath(r.DID))) {
            const std::string name = GetFolderName(r.DID);
            // A drive row's name is its root ("D:\"): a path; any other row's a name.
            const bool root = name.size() >= 2 && name[1] == ':';
            platform::MsgBox((root ? platform::PathForPeople(name) : platform::NameForPeople(name)) + " の名前を変更できません。アクセスできません。", platform::vbCritical,
                             "");
            return;
        }
    }
    ListIndexView(CrntIdx);
    const int32_t idx = FindRowIdx(r.RowID);
    if (idx < 0) return;
    CrntIdx = idx;
    SetTextLimit(txtNameEdit, kMaxPath);
    EditRowID = r.RowID;
    EditOrgName = r.DID >= 0 ? GetFolderName(r.DID) : r.Caption;
    EditKeyFlg = false;
    txtNameEdit->clear();
    PlaceNameEdit(idx);
    // A folder's box opens on its name as the tree shows it; what is left of it keeps what it
    // stood for on the disk.
    txtNameEdit->setText(QString::fromStdString(r.DID >= 0 ? platform::NameForPeople(EditOrgName) : EditOrgName));
    txtNameEdit->setSelection(0, static_cast<int>(txtNameEdit->text().size()));
    txtNameEdit->show();
    txtNameEdit->raise();
    txtNameEdit->setFocus(Qt::OtherFocusReason);
}

void ctlFolderList::PlaceNameEdit(int32_t idx)
{
    const int32_t top = kH * (idx - TopIdx);
    // Where the row's caption starts on the surface, as it stands scrolled in the panel.
    int32_t left = kW * (GetRowLevel(idx) + 1) + DrawingSurface()->x();
    int32_t width = picPanel->width() - left - kBar;
    if (width <= 0) {
        left = 0;
        width = picPanel->width() - kBar;
    }
    const int32_t height = QFontInfo(txtNameEdit->font()).pixelSize() + 2 + 2;
    txtNameEdit->setGeometry(left, top, std::max(width, 1), height);
}

void ctlFolderList::txtNameEdit_KeyDown(int32_t KeyCode, int32_t Shift)
{
    (void)Shift;
    EditKeyFlg = false;
    if (KeyCode == 13) {
        txtNameEdit_LostFocus();
        EditKeyFlg = true;
    } else if (KeyCode == 27) {
        CancelNameEdit();
        EditKeyFlg = true;
    }
}

void ctlFolderList::CancelNameEdit()
{
    if (EditRowID < 0) return;
    const int32_t idx = FindRowIdx(EditRowID);
    const bool had = txtNameEdit->hasFocus();
    EditRowID = -1;
    txtNameEdit->hide();
    if (had) DrawingSurface()->setFocus(Qt::OtherFocusReason);
    if (idx >= 0) ListIndexView(idx);
}

void ctlFolderList::txtNameEdit_LostFocus()
{
    // The box's own message box takes the focus: that is no second commit.
    if (EditRowID < 0 || NameEditCommitting) return;
    NameEditCommitting = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{NameEditCommitting};

    const int32_t idx = FindRowIdx(EditRowID);
    const std::string oldName = EditOrgName;
    const std::string typed = txtNameEdit->text().toStdString();
    std::string newName = TrimName(typed);
    // What the person wrote anew, the only part the name checks judge: a tab or a newline the
    // folder's name already held, left as it was, refuses nothing.
    std::string written = newName;
    if (idx >= 0 && Rows[static_cast<size_t>(idx)].DID >= 0) {
        const bool untouched = typed == platform::NameForPeople(oldName);
        written = untouched ? std::string() : platform::NameTypedByPeople(oldName, newName);
        newName = untouched ? oldName : platform::NameFromPeople(oldName, newName);
    }
    auto close = [this](int32_t at) {
        const bool had = txtNameEdit->hasFocus();
        EditRowID = -1;
        txtNameEdit->hide();
        if (had) DrawingSurface()->setFocus(Qt::OtherFocusReason);
        if (at >= 0) ListIndexView(at);
    };
    auto keep = [this] {
        txtNameEdit->setSelection(0, static_cast<int>(txtNameEdit->text().size()));
        txtNameEdit->setFocus(Qt::OtherFocusReason);
    };
    if (idx < 0) {
        close(-1);
        return;
    }
    const FolderListRec r = Rows[static_cast<size_t>(idx)];
    // An unchanged name touches nothing, whatever it holds (a name made elsewhere may hold what
    // a new name may not).
    if (newName == oldName) {
        close(idx);
        return;
    }
    std::string parent;
    std::string refusal;
    if (r.DID >= 0) {
        parent = GetParentPath(r.DID);
        refusal = InPlaceNameRefusal("フォルダ名", parent, oldName, newName, written);
    } else if (r.VFID >= 0) {
        if (newName.empty()) refusal = "フォルダ名を入力して下さい。";
    } else if (r.AID >= 0) {
        if (newName.empty()) refusal = "アルバム名を入力して下さい。";
    }
    if (!refusal.empty()) {
        platform::MsgBox(refusal, platform::vbExclamation, "");
        keep();
        return;
    }
    // The catalogue is saved as soon as it follows the disk.
    CatalogueCommand command;
    if (r.DID >= 0) {
        if (const int32_t e = RenameDIDDir(r.DID, parent + newName); e != 0) {
            if (e == kNameTooLong) ShowNameTooLong(newName);
            keep();
            return;
        }
        ChangeFolderPath(r.DID, parent + newName);
        RefreshFolderRow(r.RowID);
        RaiseRefresh(r.DID);
        RaiseRefreshBelow(r.DID);
    } else {
        if (r.VFID >= 0)
            RenameVFolder(r.VFID, newName);
        else if (r.AID >= 0)
            RenameAlbum(r.AID, newName);
        if (const int32_t i = FindRowIdx(r.RowID); i >= 0) {
            Rows[static_cast<size_t>(i)].Caption = newName;
            MeasureCaption(Rows[static_cast<size_t>(i)]);
        }
    }
    close(FindRowIdx(r.RowID));
}

// The picture list keeps the folder path of each file it shows: the open folders below a renamed
// one read their files again under their new paths, and open search results take the new
// paths of their files, so that nothing there goes on naming paths that no longer exist.
void ctlFolderList::RaiseRefreshBelow(int32_t DID)
{
    const std::string top = AddBackSlash(GetFolderPath(DID));
    if (top.empty()) return;
    std::vector<int32_t> below;
    for (const FolderListRec& row : Rows)
        if (row.Opn && row.DID >= 0 && row.DID != DID && GetFolderPath(row.DID).starts_with(top)) below.push_back(row.DID);
    for (int32_t d : below) emit Refresh(d);
    RaiseVRefresh(-1);
}
