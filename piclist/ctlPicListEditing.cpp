// Renaming a file in place in the picture list, and dragging the selected files out of it. The
// rename box lies over the current item's name; Enter or leaving it commits, Esc puts the old
// name back. The drag carries the files' host paths as a URI list; when it ends with a copy or a
// move somewhere outside the program, the host rebuilds the list two seconds later.
#include "ctlPicList.h"

#include "BackslashText.h"
#include "CatalogueAutoSave.h"
#include "FileComEntries.h"
#include "SystemServices.h"
#include "ctlFolderList.h"
#include "modFileCom.h"
#include "modFileListCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modTextBoxCtrl.h"

#include "DriveTable.h"
#include "TextCodec.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMimeData>

#include <cmath>

namespace {

constexpr int32_t kMaxPath = 255;
// The box's border: one pixel on each side.
constexpr int32_t kBorder = 2;
constexpr float kInitPListWait = 2.0f;

// Blanks at both ends go: the ASCII space, the tab and the ideographic space; line breaks too.
std::string TrimName(const QString& text)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x3000); };
    qsizetype b = 0, e = text.size();
    while (b < e && blank(text.at(b))) ++b;
    while (e > b && blank(text.at(e - 1))) --e;
    return text.mid(b, e - b).toStdString();
}

int32_t Near(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

} // namespace

// The box: Enter commits and Esc cancels without leaving a character; leaving it commits.
class PicListNameEdit : public QPlainTextEdit {
public:
    PicListNameEdit(ctlPicList& list, QWidget* parent) : QPlainTextEdit(parent), list_(list) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const int k = e->key();
        list_.EditKey = k == Qt::Key_Return || k == Qt::Key_Enter ? 13 : k == Qt::Key_Escape ? 27 : 0;
        if (list_.EditKey == 13) {
            list_.txtNameEdit_LostFocus();
            return;
        }
        if (list_.EditKey == 27) {
            list_.NameEditCancel();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QPlainTextEdit::focusOutEvent(e);
        // Its own context menu is no leaving.
        if (e->reason() == Qt::PopupFocusReason) return;
        list_.txtNameEdit_LostFocus();
    }

private:
    ctlPicList& list_;
};

void PicListEditing::FileNameChange(ctlPicList& list) { list.NameEditStart(list.CrntIdx); }
void PicListEditing::NameEditCancel(ctlPicList& list) { list.NameEditCancel(); }
void PicListEditing::StartDrag(ctlPicList& list) { list.DragStart(); }

void ctlPicList::MakeEditing()
{
    auto* box = new PicListNameEdit(*this, picPanel);
    box->setObjectName(QStringLiteral("txtNameEdit"));
    box->setFrameShape(QFrame::NoFrame);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(window-text); }"));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->document()->setDocumentMargin(0);
    box->setFont(nameFont_);
    // A backslash of the name is drawn as one, whatever the name font makes of U+005C.
    kvtext::ShowBackslashes(box->document());
    box->hide();
    txtNameEdit = box;
    connect(box, &QPlainTextEdit::textChanged, this, [this] { txtNameEdit_Change(); });
    timInitPList.setInterval(100);
    connect(&timInitPList, &QTimer::timeout, this, [this] { timInitPList_Timer(); });
}

// ==================================================================== rename in place
//
// The box belongs to the file it was opened on (its FID), not to a place in the list: a refresh
// or a new sort that moves the items meanwhile moves the box with that file, and when the file
// leaves the list the box closes without renaming anything.

int32_t ctlPicList::NameEditLineHeight() const { return QFontMetrics(txtNameEdit->font()).lineSpacing(); }

QPoint ctlPicList::NameEditPlace(int32_t Idx) const
{
    const int32_t cols = std::max(Cols, 1);
    const int32_t col = Idx % cols, row = Idx / cols;
    const int32_t cw = ColumnWidth();
    const int32_t left = cw * col + (cw - CellWidth) / 2 + MarkHalfWidth + picPicList->x();
    const int32_t top = Settings.FileNameFlg
                            ? Near((row - TopRow) * CellHeight + TopOffset + CellHeight - picNameHeight - 1.0)
                            : (row - TopRow) * CellHeight + TopOffset + CellHeight;
    return {left, top + picPicList->y()};
}

void ctlPicList::NameEditStart(int32_t Idx)
{
    if (Idx < 0 || Idx >= ItemCount) return;
    const ListItemRec& item = Items[static_cast<size_t>(Idx)];
    if (!item.ExistFlg) {
        platform::MsgBox("未実装ファイルの名前は変更できません", platform::vbExclamation | platform::vbOKOnly, "");
        return;
    }
    SetTextLimit(txtNameEdit, kMaxPath);
    EditIdx = Idx;
    EditFID = item.FID;
    const QPoint at = NameEditPlace(Idx);
    txtNameEdit->setGeometry(at.x(), at.y(), std::max(CellWidth, 1), 2 * NameEditLineHeight() + kBorder + 2);
    txtNameEdit->setPlainText(QString());
    // The box opens on the name as the list shows it; what is left of it keeps what it stood for.
    txtNameEdit->setPlainText(ShownName(item.ItemName));
    txtNameEdit->selectAll();
    txtNameEdit->show();
    txtNameEdit->raise();
    txtNameEdit->setFocus(Qt::OtherFocusReason);
}

void ctlPicList::NameEditFollow()
{
    if (EditFID < 0) return;
    const int32_t at = FindItem(EditFID);
    if (at < 0) {
        NameEditClose(false);
        return;
    }
    if (at == EditIdx) return;
    EditIdx = at;
    txtNameEdit->move(NameEditPlace(at));
}

void ctlPicList::NameEditClose(bool resort)
{
    const bool had = txtNameEdit->hasFocus();
    EditIdx = -1;
    EditFID = -1;
    txtNameEdit->hide();
    if (had) picPicList->setFocus(Qt::OtherFocusReason);
    if (resort) SortRefresh();
}

void ctlPicList::txtNameEdit_Change()
{
    if (EditIdx < 0) return;
    const int32_t lines = std::max(1, GetTextLineCount(txtNameEdit));
    txtNameEdit->resize(txtNameEdit->width(), NameEditLineHeight() * lines + kBorder + 2);
}

// Esc, or the list scrolled under the box: the box closes, the name stays as it is, and the
// list is sorted again as after any rename.
void ctlPicList::NameEditCancel()
{
    if (EditFID < 0 && txtNameEdit->isHidden()) return;
    NameEditClose(true);
}

void ctlPicList::txtNameEdit_LostFocus()
{
    // The box's own message box takes the focus: that is no second commit.
    if (EditFID < 0 || NameEditCommitting) return;
    NameEditCommitting = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{NameEditCommitting};

    const int32_t at = FindItem(EditFID);
    if (at < 0) {
        NameEditClose(true);
        return;
    }
    EditIdx = at;
    const ListItemRec item = Items[static_cast<size_t>(at)];
    const QString typed = txtNameEdit->toPlainText();
    const bool untouched = typed == ShownName(item.ItemName);
    const std::string edited = TrimName(typed);
    // The shown text back in the catalogue's form: a real ":" or a U+FFFD left as it was is the
    // escape or the byte it stood for.
    const std::string name = untouched ? item.ItemName : platform::NameFromPeople(item.ItemName, edited);
    // Only what the person wrote anew is judged: a tab or a newline the name already held, left
    // as it was, refuses nothing.
    const std::string written = untouched ? std::string() : platform::NameTypedByPeople(item.ItemName, edited);
    // An unchanged name touches nothing, whatever it holds (a name made elsewhere may hold what
    // a new name may not).
    if (name == item.ItemName) {
        NameEditClose(true);
        return;
    }
    const std::string full = item.DirPath + name;
    const std::string refusal = InPlaceNameRefusal("ファイル名", item.DirPath, item.ItemName, name, written);
    // The box stays open with its text selected; unless its file left the list meanwhile (the
    // message box lets other work run), which closed it.
    auto keep = [this] {
        if (EditFID < 0) return;
        txtNameEdit->selectAll();
        txtNameEdit->setFocus(Qt::OtherFocusReason);
    };
    if (!refusal.empty()) {
        platform::MsgBox(refusal, platform::vbExclamation | platform::vbOKOnly, "");
        keep();
        return;
    }
    // The record that still holds the new name (its file gone) goes with the rename: its item too.
    const int32_t stale = FL_FindFile(full);
    // The catalogue is saved as soon as it follows the disk.
    CatalogueCommand command;
    if (const int32_t e = RenameFIDFile(item.FID, name); e != 0) {
        if (e == kNameTooLong) ShowNameTooLong(name);
        keep();
        return;
    }
    FL_SetName(item.FID, name);
    FL_SetDate(item.FID, 1, 0);
    if (stale >= 0 && stale != item.FID && FL_FileIndex(stale) < 0 && FindItem(stale) >= 0) ReleaseItems({stale}, true);
    if (const int32_t i = FindItem(item.FID); i >= 0) FillItem(Items[static_cast<size_t>(i)], item.FID);
    NameEditClose(true);
}

// ==================================================================== the drag out

bool ctlPicList::picPicList_OLEStartDrag(QMimeData& Data, int32_t& AllowedEffects)
{
    DragFlg = -1;
    nDragFID = SelList(DragFIDs);
    if (nDragFID <= 0) return false;
    AllowedEffects = 7;
    Data.clear();
    std::vector<std::string> urls;
    for (int32_t i = 0; i < nDragFID; ++i) {
        // A file the catalogue no longer knows has no path: it is left out.
        const std::string path = FL_GetPath(DragFIDs[static_cast<size_t>(i)]);
        if (path.empty()) continue;
        // The URL carries the name's own bytes, so that a name that is no UTF-8 reaches the
        // other program as the file it is.
        const std::string host = platform::HostPath(path);
        if (!host.empty()) urls.push_back(platform::FileUrl(host));
    }
    const std::string list = platform::UriList(urls);
    Data.setData(QStringLiteral("text/uri-list"), QByteArray(list.data(), static_cast<qsizetype>(list.size())));
    return true;
}

void ctlPicList::picPicList_OLECompleteDrag(int32_t Effect)
{
    const int32_t c = CrntIdx;
    if (Effect == 0) return;
    if (DragFlg < 0 && (Effect & 3)) {
        InitPListDueTime = Timer() + kInitPListWait;
        timInitPList.start();
    }
    CrntIdx = c < ItemCount ? c : ItemCount - 1;
    if (CrntIdx >= 0) CursorMove(0);
    nDragFID = 0;
}

void ctlPicList::timInitPList_Timer()
{
    if (InitPListDueTime < 0) {
        timInitPList.stop();
        return;
    }
    const float t = Timer();
    // A clock before the start of the wait: midnight passed, the wait is over.
    if (t < InitPListDueTime && t >= InitPListDueTime - kInitPListWait) return;
    timInitPList.stop();
    InitPListDueTime = -1.0f;
    emit InitPList();
}

void ctlPicList::DragStart()
{
    auto* data = new QMimeData;
    int32_t allowed = 0;
    if (!picPicList_OLEStartDrag(*data, allowed)) {
        delete data;
        return;
    }
    const int32_t effect = ExecFileDrag(picPicList, data);
    picPicList_OLECompleteDrag(effect);
}
