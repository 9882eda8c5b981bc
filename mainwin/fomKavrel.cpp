/*
 * Builds the application's main window, lays it out by hand in pixels and keeps keyboard focus in
 * the right pane. The constructor creates menus first, then controls, then registers the window
 * and its two panes as the program-wide instances; the destructor withdraws them in turn. A resize
 * of picClient runs Form_Resize, which wraps the toolbar, limits the splitter and fits the panes
 * around both. Toolbar buttons trigger menu actions found by object name, so a command has one
 * handler. FocusCtl serves the toolbar, while keyPane_ and keysWindow_ serve the return of focus
 * after dialogs and activation.
 */
#include "fomKavrel.h"

#include "BackslashText.h"
#include "DriveTable.h"
#include "HostServices.h"
#include "IFolderList.h"
#include "IPicList.h"
#include "MainWinArt.h"
#include "PicViewerSeam.h"
#include "fomPicViewer.h"
#include "PictureBox.h"
#include "SystemServices.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "modDiskFree.h"
#include "modFileListCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolButton>

#include <cmath>

// Indexed by toolbar position; each entry is the object name of the action that ButtonMenu looks
// up. Renaming an action in BuildMenus without changing its entry here leaves the button without a
// command. The order is shared with kButtonTips, ButtonPicture and the group sizes in
// kButtonGroups.
const std::array<const char*, kButtonCount> kButtonMenus = {
    "mnuFileCancel",  "mnuFileDelete",  "mnuFileKeyEdit", "mnuFileMemoEdit",  "mnuFilePropaty", "mnuEditFileSearch",
    "mnuEditSearch",  "mnuEditPicSearch", "mnuToolRename", "mnuToolPicConv", "mnuToolHtml",    "mnuFilePrint",
    "mnuToolKeyWord", "mnuToolProgram", "mnuToolPicType", "mnuToolOption",    "mnuHelpTopic"};

// Same index as kButtonMenus, so an entry moved in one table has to move in the other.
const std::array<const char*, kButtonCount> kButtonTips = {
    "予約中止",     "削除",           "キーワード編集",   "メモの編集",         "プロパティ",
    "ファイル検索", "キーワード検索", "画像検索",         "名前の一括変更",     "画像の一括変換",
    "HITML作成",    "印刷",           "キーワードの設定", "ソフトウェアの設定", "ファイルタイプの設定",
    "オプション",   "ヘルプ"};

namespace {

// The button groups, two digits per group: how many buttons each holds.
constexpr const char* kButtonGroups = "0503040401";

// These sizes agree with the 800 x 600 design: 600 less one button row of 24 and the status height
// of 17 leaves the 559 used for the panes in BuildControls.
constexpr int32_t kButtonSize = 24;
constexpr int32_t kSpritWidth = 9;
constexpr int32_t kSpritDesignLeft = 168;
constexpr int32_t kTreeMargin = 3;
constexpr int32_t kDirNameHeight = 18;
constexpr int32_t kStatusHeight = 17;
// Limits for SpritMove: the splitter's left edge does not go below 60, and 30 pixels stay free to
// the right of the splitter as long as the window is wide enough for both.
constexpr int32_t kSpritLowest = 60;
constexpr int32_t kSpritRightRoom = 30;

// The mouse buttons of an event as the system numbers them: 1 left, 2 right, 4 middle.
int32_t ButtonBits(Qt::MouseButtons buttons)
{
    // The bits add up, so left and right held together give 3. The drag handlers compare with
    // exactly 1 and therefore ignore such a combination.
    int32_t b = 0;
    if (buttons & Qt::LeftButton) b |= 1;
    if (buttons & Qt::RightButton) b |= 2;
    if (buttons & Qt::MiddleButton) b |= 4;
    return b;
}

// In the default rounding mode a half goes to the even neighbour: 1.5 becomes 2 and 2.5 also
// becomes 2.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The menu becomes the action's parent, which puts the action in the window's object tree, where
// ButtonMenu can find it by this name.
QAction* Item(QMenu* menu, const char* name, const char* caption)
{
    QAction* a = menu->addAction(Q(caption));
    a->setObjectName(Q(name));
    return a;
}

// A separator line. It carries no text: some styles draw a separator's text beside its line.
QAction* Part(QMenu* menu, const char* name)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(Q(name));
    return a;
}

// The menu and its action get the same name. A findChild for QAction still returns only the
// action, because the search also filters by type.
QMenu* Sub(QMenu* parent, const char* name, const char* caption)
{
    QMenu* m = parent->addMenu(Q(caption));
    m->setObjectName(Q(name));
    m->menuAction()->setObjectName(Q(name));
    return m;
}

QMenu* Top(QMenuBar* bar, const char* name, const char* caption)
{
    QMenu* m = bar->addMenu(Q(caption));
    m->setObjectName(Q(name));
    m->menuAction()->setObjectName(Q(name));
    return m;
}

// A toolbar button: its command runs when a mouse button goes down on it, never on the release;
// the second press of a double click is no new press.
class TrayButton : public QToolButton {
public:
    // The index is the position in kButtonMenus and is handed back unchanged on a press.
    TrayButton(fomKavrel& owner, int32_t index, QWidget* parent) : QToolButton(parent), owner_(owner), index_(index) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class handler is not called, so QToolButton never enters its own pressed state
        // and emits no clicked signal; the command is started from here alone.
        event->accept();
        owner_.cmdButton_MouseDown(index_);
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    fomKavrel& owner_;
    int32_t index_;
};

// The splitter: hands its mouse to the window's drag handlers.
class Splitter : public QWidget {
public:
    Splitter(fomKavrel& owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        // Click focus means that grabbing the splitter takes the keyboard from the pane that had
        // it; picSprit_MouseUp drops that focus again.
        setCursor(Qt::SizeHorCursor);
        setFocusPolicy(Qt::ClickFocus);
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Press and release pass button(), the one button that changed. On a release Qt has
        // already taken it out of buttons(), so the held set would no longer show it.
        owner_.picSprit_MouseDown(ButtonBits(event->button()), event->position().x());
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // In a move event button() is always NoButton, so the held buttons are read here instead.
        owner_.picSprit_MouseMove(ButtonBits(event->buttons()), event->position().x());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        owner_.picSprit_MouseUp(ButtonBits(event->button()), event->position().x());
    }

private:
    fomKavrel& owner_;
};

} // namespace

// The order matters: the height asked for includes the menu bar's size hint, which needs the menus
// built, and the panes must exist before they are registered and connected.
fomKavrel::fomKavrel(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("fomKavrel"));
    SetCaption(kAppTitle);
    BuildMenus();
    BuildControls();
    // The panes on both sides of the splitter as designed; the first resize fits them.
    resize(800, 600 + menuBar()->sizeHint().height());
    SetMainWindow(this);
    // The previous status target is kept so that the destructor can put it back.
    replacedStatus_ = SetMainWindowStatus(this);
    SetPicList(ctlPicList);
    SetFolderList(ctlFolderList);
    ConnectPanes(); // ---- Pane events
    // ---- Picture viewer: the real window behind the viewer seam, unless one is installed
    InstallPicViewerWindow();
    ConnectDataBaseCommands(); // ---- Database, wallpaper
    ConnectCommands(); // ---- Commands
    WatchKeys();
}

// Each global registration is withdrawn only if it still points at this window or its panes, so a
// replacement installed in the meantime stays in place. This has to come before the panes are
// deleted, because the comparisons use their pointers.
fomKavrel::~fomKavrel()
{
    StopAutoSave();
    if (PicList() == ctlPicList) SetPicList(nullptr);
    if (FolderList() == ctlFolderList) SetFolderList(nullptr);
    if (&MainWindowStatus() == this) SetMainWindowStatus(replacedStatus_);
    if (&MainWindow() == this) SetMainWindow(nullptr);
    RemovePicViewerWindow(); // ---- Picture viewer
    // The panes go while the window is whole: their focus leaving reaches the window's filter.
    delete ctlPicList;
    ctlPicList = nullptr;
    delete ctlFolderList;
    ctlFolderList = nullptr;
}

// ====================================================================== construction

void fomKavrel::BuildMenus()
{
    // Object names here are part of the behaviour, since the toolbar finds its commands through
    // them. Entries with an empty caption are the first elements of lists kept in vectors.
    QMenuBar* bar = menuBar();

    mnuFile = Top(bar, "mnuFile", "ファイル(&F)");
    mnuFileShell = Sub(mnuFile, "mnuFileShell", "新規作成(&N)");
    mnuFileShellFolder = Item(mnuFileShell, "mnuFileShellFolder", "フォルダ(&F)");
    mnuFileShellPart = Part(mnuFileShell, "mnuFileShellPart");
    mnuFileShellNew.push_back(Item(mnuFileShell, "mnuFileShellNew", ""));
    mnuFileDelete = Item(mnuFile, "mnuFileDelete", "削除(&D)");
    mnuFileRename = Item(mnuFile, "mnuFileRename", "名前の変更(&M)");
    mnuFileRename->setShortcut(QKeySequence(Qt::Key_F2));
    mnuFilePropaty = Item(mnuFile, "mnuFilePropaty", "プロパティ(&R)");
    Part(mnuFile, "mnuFilePart3");
    mnuFilePrintSetup = Item(mnuFile, "mnuFilePrintSetup", "プリンタの設定(&U)...");
    mnuFilePrint = Item(mnuFile, "mnuFilePrint", "印刷(&P)...");
    Part(mnuFile, "mnuFilePart2");
    mnuFileKeyEdit = Item(mnuFile, "mnuFileKeyEdit", "キーワードの編集(&K)...");
    mnuFileMemoEdit = Item(mnuFile, "mnuFileMemoEdit", "メモの編集(&E)...");
    Part(mnuFile, "mnuFilePart1");
    mnuFileCancel = Item(mnuFile, "mnuFileCancel", "予約の中止(&C)");
    connect(mnuFileCancel, &QAction::triggered, this, [this] { mnuFileCancel_Click(); });
    Part(mnuFile, "mnuFilePart0");
    mnuFileExit = Item(mnuFile, "mnuFileExit", "Kavrelの終了(&X)");
    connect(mnuFileExit, &QAction::triggered, this, [this] { mnuFileExit_Click(); });
    // These start disabled. ReturnKeys can enable delete, rename and properties according to the
    // pane with the keys, and SetFileCancelEnabled controls the cancel item.
    for (QAction* a : {mnuFileShell->menuAction(), mnuFileDelete, mnuFileRename, mnuFilePropaty, mnuFileCancel})
        a->setEnabled(false);

    mnuEdit = Top(bar, "mnuEdit", "編集(&E)");
    mnuEditCut = Item(mnuEdit, "mnuEditCut", "切り取り(&T)");
    mnuEditCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuEditCopy = Item(mnuEdit, "mnuEditCopy", "コピー(&C)");
    mnuEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditPaste = Item(mnuEdit, "mnuEditPaste", "貼りつけ(&P)");
    mnuEditPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    Part(mnuEdit, "mnuEditPart1");
    mnuEditAllSel = Item(mnuEdit, "mnuEditAllSel", "全て選択(&A)");
    mnuEditAllSel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuEditSelRev = Item(mnuEdit, "mnuEditSelRev", "選択の切り替え(&I)");
    // Nothing enables these three: the clipboard of files is not the list's.
    for (QAction* a : {mnuEditCut, mnuEditCopy, mnuEditPaste}) a->setEnabled(false);

    // The position in this table is the sort key number that mnuViewSortKey_Click passes to
    // ctlPicList and that Settings.ViewSortKey is checked against. Reordering the captions would
    // attach them to other keys.
    static const char* const sortCaptions[kSortKeyCount] = {
        "ファイル名順(&N)", "フォルダ名順(&F)", "サイズ順(&S)",   "更新日時順(&U)", "作成日時順(&C)", "色数順(&D)",
        "赤っぽさ順(&R)",   "色の濃さ順(&K)",   "明るさ順(&L)",   "種類順(&T)",     "画像幅順(&W)",   "画像高さ順(&H)"};
    mnuView = Top(bar, "mnuView", "表示(&V)");
    mnuViewSort = Sub(mnuView, "mnuViewSort", "アイコンの整列(&I)");
    for (int32_t i = 0; i < kSortKeyCount; ++i) {
        QAction* a = Item(mnuViewSort, "mnuViewSortKey", sortCaptions[i]);
        a->setCheckable(true);
        // The index is captured by value; a reference to the loop variable would be dead by the
        // time the item is clicked.
        connect(a, &QAction::triggered, this, [this, i] { mnuViewSortKey_Click(i); });
        mnuViewSortKey.push_back(a);
    }
    Part(mnuView, "mnuViewPart");
    mnuViewReset = Item(mnuView, "mnuViewReset", "最新の情報に更新(&R)");
    mnuViewReset->setShortcut(QKeySequence(Qt::Key_F5));

    mnuTool = Top(bar, "mnuTool", "ツール(&T)");
    mnuEditFileSearch = Item(mnuTool, "mnuEditFileSearch", "ファイル検索(&F)...");
    mnuEditSearch = Item(mnuTool, "mnuEditSearch", "キーワード検索(&W)...");
    mnuEditPicSearch = Item(mnuTool, "mnuEditPicSearch", "画像検索(&P)...");
    Part(mnuTool, "mnuToolPart3");
    mnuToolRename = Item(mnuTool, "mnuToolRename", "名前の一括変更(&N)...");
    mnuToolPicConv = Item(mnuTool, "mnuToolPicConv", "画像の一括変換(&C)...");
    mnuToolHtml = Item(mnuTool, "mnuToolHtml", "HTML作成(&H)...");
    Part(mnuTool, "mnuToolPart1");
    mnuToolDB = Sub(mnuTool, "mnuToolDB", "データベース(&D)");
    mnuToolDBMemoWrite = Item(mnuToolDB, "mnuToolDBMemoWrite", "メモの書き出し(&M)");
    Part(mnuToolDB, "mnuToolDBPart1");
    mnuDBBackup = Item(mnuToolDB, "mnuDBBackup", "データベースの書き出し(&W)");
    mnuDBRollback = Item(mnuToolDB, "mnuDBRollback", "データベースの読み込み(&O)");
    mnuDBRestore = Item(mnuToolDB, "mnuDBRestore", "データベースの最適化(&R)");
    Part(mnuTool, "mnuToolPart");
    mnuToolKeyWord = Item(mnuTool, "mnuToolKeyWord", "キーワードの設定(&K)...");
    mnuToolProgram = Item(mnuTool, "mnuToolProgram", "ソフトウェア設定(&V)...");
    mnuToolPicType = Item(mnuTool, "mnuToolPicType", "ファイルタイプの設定(&F)...");
    Part(mnuTool, "mnuToolPart2");
    mnuToolOption = Item(mnuTool, "mnuToolOption", "オプション(&O)...");

    mnuHelp = Top(bar, "mnuHelp", "ヘルプ(&H)");
    mnuHelpTopic = Item(mnuHelp, "mnuHelpTopic", "トピックの検索(&H)");
    mnuHelpSuport = Item(mnuHelp, "mnuHelpSuport", "サポートページを開く(&W)");
    Part(mnuHelp, "mnuHelpPart0");
    mnuFileDataBase = Item(mnuHelp, "mnuFileDataBase", "データベース情報(&D)");
    Part(mnuHelp, "mnuHelpPart1");
    mnuVersion = Item(mnuHelp, "mnuVersion", "バージョン情報(&V)");

    // The three popup menus hang on the menu bar like ordinary top menus until MenuInit hides
    // their bar entries.
    mnuPopup = Top(bar, "mnuPopup", "ポップアップメニュー");
    mnuProg0 = Sub(mnuPopup, "mnuProg0", "");
    mnuWinProg.push_back(Item(mnuProg0, "mnuWinProg", ""));
    mnuProg.push_back(Item(mnuPopup, "mnuProg", ""));
    Part(mnuPopup, "mnuPart1");
    mnuPopupSendto = Sub(mnuPopup, "mnuPopupSendto", "送る(&T)");
    mnuSendto.push_back(Item(mnuPopupSendto, "mnuSendto", ""));
    Part(mnuPopup, "mnuPart4");
    mnuPopupFileSearch = Item(mnuPopup, "mnuPopupFileSearch", "ファイル検索(&F)...");
    mnuPopupSearch = Item(mnuPopup, "mnuPopupSearch", "キーワード検索(&K)...");
    mnuPopupPicSearch = Item(mnuPopup, "mnuPopupPicSearch", "画像検索(&P)...");
    Part(mnuPopup, "mnuPart2");
    mnuPopupSumnailRead = Item(mnuPopup, "mnuPopupSumnailRead", "ファイルの再調査(&S)");
    mnuPopupKeyWord = Item(mnuPopup, "mnuPopupKeyWord", "キーワードの編集(&Y)...");
    mnuPopupMemo = Item(mnuPopup, "mnuPopupMemo", "メモの編集(&E)...");
    mnuPopupTitle = Item(mnuPopup, "mnuPopupTitle", "タイトル入力(&L)...");
    // Titles are edited from the title mark of a file; nothing enables this item.
    mnuPopupTitle->setEnabled(false);
    Part(mnuPopup, "mnuPart3");
    mnuPopupDelete = Item(mnuPopup, "mnuPopupDelete", "削除(&D)");
    mnuPopupRename = Item(mnuPopup, "mnuPopupRename", "名前の変更(&M)...");
    Part(mnuPopup, "mnuPart5");
    mnuPopupWallPaper = Sub(mnuPopup, "mnuPopupWallPaper", "壁紙に設定(&W)");
    mnuPopupWallPaperNormal = Item(mnuPopupWallPaper, "mnuPopupWallPaperNormal", "元の大きさ(&N)");
    mnuPopupWallPaperAspect = Item(mnuPopupWallPaper, "mnuPopupWallPaperAspect", "スクリーンに合わせる(&A)");
    mnuPopupWallPaperFitt = Item(mnuPopupWallPaper, "mnuPopupWallPaperFitt", "縦横比を固定しないで合わせる(&F)");
    mnuPopupClipboardCopy = Item(mnuPopup, "mnuPopupClipboardCopy", "画像をクリップボードにコピー(&C)");
    Part(mnuPopup, "mnuPart6");
    mnuPopupPropaty = Item(mnuPopup, "mnuPopupPropaty", "プロパティ(&R)");

    mnuPopup2 = Top(bar, "mnuPopup2", "ポップアップメニュー2");
    mnuPopup2Prog.push_back(Item(mnuPopup2, "mnuPopup2Prog", ""));
    Part(mnuPopup2, "mnuPopup2Part1");
    mnuPopup2Sort = Sub(mnuPopup2, "mnuPopup2Sort", "アイコンの整列(&I)");
    // Only the first entry is made here; MenuInit asks for the others once the view menu's
    // captions can be copied.
    Popup2SortKeyItem(0);
    Part(mnuPopup2, "mnuPopup2Part2");
    mnuPopup2FileSearch = Item(mnuPopup2, "mnuPopup2FileSearch", "ファイル検索(&F)...");
    mnuPopup2Search = Item(mnuPopup2, "mnuPopup2Search", "キーワード検索(&K)...");
    Part(mnuPopup2, "mnuPopup2Part3");
    mnuPopup2Reset = Item(mnuPopup2, "mnuPopup2Reset", "最新の情報に更新(&R)");

    mnuPopup3 = Top(bar, "mnuPopup3", "ポップアップメニュー3");
    mnuPopupCopy = Item(mnuPopup3, "mnuPopupCopy", "コピー(&C)");
}

// Returns entry i of the popup sort menu and creates the missing ones up to it. With one entry
// present, asking for 3 adds entries 1, 2 and 3. The index has to be zero or more. Each new entry
// calls the same handler as its twin in the view menu and gets its caption later from MenuInit.
QAction* fomKavrel::Popup2SortKeyItem(int32_t i)
{
    while (static_cast<int32_t>(mnuPopup2SortKey.size()) <= i) {
        // The index is taken before push_back, so it equals the position the new action is about
        // to have.
        const int32_t index = static_cast<int32_t>(mnuPopup2SortKey.size());
        QAction* a = Item(mnuPopup2Sort, "mnuPopup2SortKey", "");
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, index] { mnuViewSortKey_Click(index); });
        mnuPopup2SortKey.push_back(a);
    }
    return mnuPopup2SortKey[static_cast<size_t>(i)];
}

void fomKavrel::BuildControls()
{
    picClient = new QWidget(this);
    picClient->setObjectName(QStringLiteral("picClient"));
    setCentralWidget(picClient);
    // Layout follows this central widget rather than the window, so its width and height already
    // exclude the menu bar.
    picClient->installEventFilter(this);

    picTray = new QWidget(picClient);
    picTray->setObjectName(QStringLiteral("picTray"));
    picTray->setFocusPolicy(Qt::NoFocus);
    picTray->installEventFilter(this);
    for (int32_t i = 0; i < kButtonCount; ++i) {
        auto* b = new TrayButton(*this, i, picTray);
        b->setObjectName(QStringLiteral("cmdButton"));
        b->setIcon(QIcon(QPixmap::fromImage(ButtonPicture(i))));
        b->setIconSize(QSize(16, 16));
        b->setToolTip(Q(kButtonTips[static_cast<size_t>(i)]));
        b->setAutoRaise(true);
        // With no focus policy a press leaves the keyboard in the pane, so GetFocusCtl can still
        // see which pane the command is meant for.
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(0, 0, kButtonSize, kButtonSize);
        cmdButton[static_cast<size_t>(i)] = b;
    }
    picLogo = new QLabel(picTray);
    picLogo->setObjectName(QStringLiteral("picLogo"));
    picLogo->setPixmap(QPixmap::fromImage(LogoPicture()));
    picLogo->setGeometry(0, 0, 100, 24);

    cmdPanel = new QFrame(picClient);
    cmdPanel->setObjectName(QStringLiteral("cmdPanel"));
    cmdPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    cmdPanel->setLineWidth(2);

    // The leading :: is required: inside the class the member of the same name hides the type.
    ctlFolderList = new ::ctlFolderList(picClient);
    ctlFolderList->setObjectName(QStringLiteral("ctlFolderList"));

    picSprit = new Splitter(*this, picClient);
    picSprit->setObjectName(QStringLiteral("picSprit"));

    // The path and the names below draw a backslash as one, whatever the form's face makes of U+005C.
    lblDirName = new kvtext::NameLabel(picClient);
    lblDirName->setObjectName(QStringLiteral("lblDirName"));
    lblDirName->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lblDirName->setTextFormat(Qt::PlainText);

    ctlPicList = new ::ctlPicList(picClient);
    ctlPicList->setObjectName(QStringLiteral("ctlPicList"));

    // The three fields are one pixel apart and fill 800: 0 + 177 + 1 = 178, 178 + 193 + 1 = 372,
    // and 372 + 428 = 800. Their top, 583, is 600 less the status height of 17.
    const int32_t statusLefts[3] = {0, 178, 372};
    const int32_t statusWidths[3] = {177, 193, 428};
    for (size_t i = 0; i < 3; ++i) {
        auto* l = new kvtext::NameLabel(picClient);
        l->setObjectName(QStringLiteral("lblStatus"));
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(statusLefts[i], 583, statusWidths[i], kStatusHeight);
        lblStatus[i] = l;
    }

    // The design: an 800 x 600 area, the tray one row high, the splitter at 168.
    picTray->setGeometry(0, 0, 800, kButtonSize);
    cmdPanel->setGeometry(0, kButtonSize, kSpritDesignLeft, 559);
    ctlFolderList->setGeometry(kTreeMargin, kButtonSize + kTreeMargin, kSpritDesignLeft - 2 * kTreeMargin,
                               559 - 2 * kTreeMargin);
    picSprit->setGeometry(kSpritDesignLeft, kButtonSize, kSpritWidth, 559);
    // The right side starts at 168 + 9 = 177 and is 623 wide. The list begins at 24 + 18 + 2 = 44
    // with a height of 539, so it ends at 583, where the status line starts. Form_Resize reaches
    // the same numbers for an 800 x 600 area.
    const int32_t r = kSpritDesignLeft + kSpritWidth;
    lblDirName->setGeometry(r, kButtonSize, 800 - r, kDirNameHeight);
    ctlPicList->setGeometry(r, kButtonSize + kDirNameHeight + 2, 800 - r, 559 - kDirNameHeight - 2);

    // Hidden work boxes of the picture input and the HTML album, and the blank file page.
    picTmp_ = new PictureBox(this);
    picTmp_->setObjectName(QStringLiteral("picTmp"));
    picTmp_->hide();
    picTmp_->Move(0, 0, 1, 1);
    picTmp2_ = new PictureBox(this);
    picTmp2_->setObjectName(QStringLiteral("picTmp2"));
    picTmp2_->hide();
    picTmp2_->Move(0, 0, 1, 1);
    picWhiteFileIcon_ = new PictureBox(this);
    picWhiteFileIcon_->setObjectName(QStringLiteral("picWhiteFileIcon"));
    picWhiteFileIcon_->hide();
    picWhiteFileIcon_->SetAutoSize(true);
    picWhiteFileIcon_->SetPicture(WhiteFileIconPicture());
}

// Gives null for an index outside the table and also when no action has the name;
// cmdButton_MouseDown tests for null before using the result.
QAction* fomKavrel::ButtonMenu(int32_t Index) const
{
    if (Index < 0 || Index >= kButtonCount) return nullptr;
    return findChild<QAction*>(Q(kButtonMenus[static_cast<size_t>(Index)]));
}

// Both events are only observed: they still go on to the base class and then to the widget. By the
// time the resize event arrives, picClient already has its new size, which ScaleWidth and
// ScaleHeight rely on.
bool fomKavrel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picClient && event->type() == QEvent::Resize) Form_Resize();
    if (watched == picTray && event->type() == QEvent::FocusIn) picTray_GotFocus();
    return QMainWindow::eventFilter(watched, event);
}

// ====================================================================== layout

int32_t fomKavrel::ScaleWidth() const { return picClient->width(); }
int32_t fomKavrel::ScaleHeight() const { return picClient->height(); }

void fomKavrel::Form_Resize()
{
    const int32_t W = ScaleWidth();
    const int32_t H = ScaleHeight();
    // The toolbar comes first because it may wrap to another row, and the tray height it sets is
    // the top edge of everything below.
    ButtonArrange();
    // The folder list's left offset doubles as its margin on the other sides; as designed it is 3.
    const int32_t m = ctlFolderList->x();
    const int32_t bars = lblStatus[0]->height() + picTray->height();
    const int32_t t = picTray->height();
    // Passing the splitter's present position applies the limits again for the new width, which
    // pushes the splitter left when the window has become too narrow for it.
    SpritMove(picSprit->x());
    // Heights are set only when something is left between the toolbar and the status line. With
    // one button row the bars take 24 + 17 = 41, so a height of 600 leaves 559. In a lower window
    // the panes keep their last heights, which avoids zero or negative sizes.
    if (H > bars) {
        cmdPanel->setGeometry(cmdPanel->x(), t, cmdPanel->width(), H - bars);
        if (bars + 2 * m < H)
            ctlFolderList->setGeometry(ctlFolderList->x(), t + m, ctlFolderList->width(), H - bars - 2 * m);
        lblDirName->move(lblDirName->x(), t);
        const int32_t dn = lblDirName->height();
        // Half the margin separates the path label from the list: for a margin of 3 this is 1.5,
        // rounded to 2, as in the design.
        const int32_t half = Round(m / 2.0);
        if (dn + bars + half < H) ctlPicList->setGeometry(ctlPicList->x(), t + dn + half, ctlPicList->width(), H - bars - dn - half);
        for (QLabel* l : lblStatus) l->move(l->x(), H - l->height());
        picSprit->setGeometry(picSprit->x(), t, picSprit->width(), H - bars);
    }
    // The right side is stretched here as well because SpritMove returns early when the splitter
    // has not moved, and then PanelArrange does not run. The last status field takes what remains:
    // at a width of 1000 it becomes 1000 - 372 = 628.
    if (W > 0) {
        QLabel* last = lblStatus[2];
        if (last->x() < W) last->resize(W - last->x(), last->height());
        if (ctlPicList->x() < W) {
            lblDirName->resize(W - lblDirName->x(), lblDirName->height());
            ctlPicList->resize(W - ctlPicList->x(), ctlPicList->height());
        }
    }
}

// Places the buttons from left to right, moving a whole group to the next row when it does not
// fit, and sets the tray height to the rows used. The logo sits at the right edge and counts as a
// last group when deciding on a row.
void fomKavrel::ButtonArrange()
{
    const int32_t W = ScaleWidth();
    if (W <= 0) return;
    const int32_t bw = cmdButton[0]->width();
    const int32_t bh = cmdButton[0]->height();
    const int32_t gap = bw / 3;
    int32_t x = 0, y = 0, k = 0;
    const std::string groups = kButtonGroups;
    for (size_t g = 0; g + 1 < groups.size(); g += 2) {
        // Two characters make one count, so "0503040401" gives groups of 5, 3, 4, 4 and 1,
        // together the 17 buttons.
        const int32_t n = (groups[g] - '0') * 10 + (groups[g + 1] - '0');
        // A group wraps only if the row already holds something, so a group wider than the window
        // cannot cause empty rows. With 24 pixel buttons and gaps of 8 the second group starts at
        // 128 and ends at 200; it wraps at a width of 200 or less.
        if (x > 0 && x + n * bw >= W && x + n * bw > 5 * bw) {
            y += bh;
            x = 0;
        }
        for (int32_t i = 0; i < n && k < kButtonCount; ++i, ++k) {
            cmdButton[static_cast<size_t>(k)]->move(x, y);
            x += bw;
        }
        x += gap;
    }
    const int32_t lw = picLogo->width();
    // In a single row x is 448 after the last gap, and the logo needs 100 more. It therefore
    // shares the row from a width of 549 and gets its own row at 548.
    if (x > 0 && x + lw >= W && x + lw > 5 * bw) y += bh;
    picLogo->move(W - lw, y);
    picTray->setGeometry(0, 0, W, y + bh);
}

// Moves the splitter to x within its limits and lets PanelArrange refit both sides. At a width of
// 800 the largest position is 800 - 9 - 30 = 761. The lower limit is applied last and so wins in a
// narrow window: at 90 the right limit gives 51, and the result is 60.
void fomKavrel::SpritMove(double x)
{
    const int32_t W = ScaleWidth();
    if (W <= 0) return;
    int32_t a = Round(x);
    const int32_t sw = picSprit->width();
    if (W - kSpritRightRoom < a + sw) a = W - sw - kSpritRightRoom;
    if (a < kSpritLowest) a = kSpritLowest;
    // An unchanged position ends here, which saves the panes a new layout for each small mouse
    // movement at a limit.
    if (picSprit->x() == a) return;
    picSprit->move(a, picSprit->y());
    PanelArrange();
}

// Fits widths to the splitter and leaves heights and tops to Form_Resize. With the splitter at 168
// the panel is 168 wide and the folder list 168 - 2 * 3 = 162.
void fomKavrel::PanelArrange()
{
    const int32_t W = ScaleWidth();
    const int32_t left = picSprit->x();
    if (W <= left) return;
    const int32_t pw = left - cmdPanel->x();
    cmdPanel->resize(pw, cmdPanel->height());
    // The guard keeps the list's width positive: with a margin of 3, a panel of 9 still leaves 3.
    if (pw > 8) ctlFolderList->resize(pw - 2 * ctlFolderList->x(), ctlFolderList->height());
    const int32_t r = picSprit->width() + left;
    if (W > r) {
        ctlPicList->setGeometry(r, ctlPicList->y(), W - r, ctlPicList->height());
        lblDirName->setGeometry(r, lblDirName->y(), W - r, lblDirName->height());
    } else {
        // The right side would begin at or beyond the window's edge, as at a width of 65 with the
        // splitter at 60 and 69 as its right end. The panes are then only moved and keep their
        // widths.
        ctlPicList->move(r, ctlPicList->y());
        lblDirName->move(r, lblDirName->y());
    }
}

void fomKavrel::picSprit_MouseDown(int32_t Button, double X)
{
    (void)Button;
    // The grab point is measured inside the splitter. The move and release handlers subtract it,
    // so the same spot stays under the pointer.
    SpritX = static_cast<float>(X);
}

void fomKavrel::picSprit_MouseMove(int32_t Button, double X)
{
    // X is relative to the splitter, which itself moves during the drag, so its current position
    // is added each time. Grabbed at 4 with the splitter at 168, a pointer at 10 asks for 10 + 168
    // - 4 = 174.
    if (Button == 1) SpritMove(X + picSprit->x() - SpritX);
}

void fomKavrel::picSprit_MouseUp(int32_t Button, double X)
{
    if (Button != 1) return;
    SpritMove(X + picSprit->x() - SpritX);
    // The splitter keeps no focus after a drag.
    picSprit->setEnabled(false);
    picSprit->setEnabled(true);
}

// ====================================================================== focus and toolbar

int32_t fomKavrel::GetFocusCtl()
{
    // The result is 1 for the folder list, 2 for the picture list, 3 for the viewer and 0 for
    // none. The panes are asked first, and the viewer counts when it is merely visible, so a
    // focused pane takes precedence over an open viewer.
    if (ctlFolderList->Enabled() && ctlFolderList->IsForcus()) FocusCtl = 1;
    else if (ctlPicList->Enabled() && ctlPicList->IsForcus()) FocusCtl = 2;
    else if (PicViewer().Visible()) FocusCtl = 3;
    else FocusCtl = 0;
    return FocusCtl;
}

void fomKavrel::SetFocusCtl(int32_t n)
{
    // A negative number means the place last recorded by GetFocusCtl. A recorded 0 matches no case
    // and leaves the focus where it is.
    if (n < 0) n = FocusCtl;
    switch (n) {
    case 1: ctlFolderList->setFocus(Qt::OtherFocusReason); break;
    case 2: ctlPicList->picPicList->setFocus(Qt::OtherFocusReason); break;
    case 3: PicViewer().SetFocus(); break;
    default: break;
    }
}

// Two separate records are kept: which pane last had the focus inside this window, and which
// window of the program last had the keys.
void fomKavrel::WatchKeys()
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus going to another widget or to nothing leaves keyPane_ alone, so it still names the
        // last pane used when ReturnKeys needs it.
        if (now && now == ctlFolderList->DrawingSurface()) keyPane_ = 1;
        else if (now && now == ctlPicList->picPicList) keyPane_ = 2;
    });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        // The previous window is held in a QPointer because it may be destroyed while closing; the
        // pointer then reads as null instead of dangling.
        const QPointer<QWindow> before = keysWindow_;
        const bool beforeOurs = keysWindowOurs_;
        keysWindow_ = now;
        keysWindowOurs_ = false;
        // Ownership is worked out while the window has the keys, because a closed one can no
        // longer be asked. The walk goes up the chain of transient parents, so a dialog opened
        // from another dialog of this window counts too.
        for (const QWindow* w = now ? now->transientParent() : nullptr; w && !keysWindowOurs_; w = w->transientParent())
            keysWindowOurs_ = w == windowHandle();
        if (now && now == windowHandle()) {
            // After the events of the activation, which may hand the focus to the menu bar or
            // to nothing at all.
            QTimer::singleShot(0, this, [this] { ReturnKeys(); });
            return;
        }
        // A window of ours (a dialog, the help) closed and left no window with the keys. A
        // window manager gives them back to its owner; where none does (no window manager, a
        // dialog without an owner), this window takes them back. Keys that went to another
        // program's window (ours still shown) are not taken back.
        if (now || !beforeOurs || (before && before->isVisible())) return;
        // Deferred to a later turn of the event loop. TakeKeysBack then checks again who holds the
        // keys, so a window that received them in the meantime keeps them.
        QTimer::singleShot(0, this, [this] { TakeKeysBack(); });
    });
}

void fomKavrel::TakeKeysBack()
{
    // A shown window keeps the keys; a dialog that was only hidden (kept for its next opening)
    // may still hold them without being seen.
    const QWindow* keys = QGuiApplication::focusWindow();
    if ((keys && keys->isVisible()) || QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    // Activation is asked for only while the window is on screen; a hidden or minimized window is
    // left as it is.
    if (isVisible() && !isMinimized()) activateWindow();
}

// Puts the keyboard back into the pane named by keyPane_ after this window becomes active, and
// brings the pane's own focus state and the file menu into line with it. It runs from a timer, so
// the conditions are checked anew: the window may have lost activation or a popup or modal dialog
// may have opened.
void fomKavrel::ReturnKeys()
{
    if (!isActiveWindow() || QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
    // This stays null while keyPane_ names no pane or the pane is disabled, and the function then
    // changes nothing.
    QWidget* surface = nullptr;
    if (keyPane_ == 1 && ctlFolderList->Enabled()) surface = ctlFolderList->DrawingSurface();
    else if (keyPane_ == 2 && ctlPicList->Enabled()) surface = ctlPicList->picPicList;
    if (!surface || !surface->isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    bool mended = false;
    if (focus != surface) {
        // Keys somewhere of their own (a name being edited in place, the other pane) stay there.
        if (focus && focus != this && focus != menuBar()) return;
        // The request can fail, so the result is checked before the pane is treated as focused.
        surface->setFocus(Qt::ActiveWindowFocusReason);
        if (QApplication::focusWidget() != surface) return;
        mended = true;
    }
    // The pane draws itself as the one with the keys, whatever focus events it missed.
    if (!(keyPane_ == 1 ? ctlFolderList->IsForcus() : ctlPicList->IsForcus())) {
        // Qt's focus widget and the pane's own flag can disagree. Calling setFocus on a widget
        // that already has the focus sends no event, so a FocusIn is delivered directly to bring
        // the flag up to date.
        QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(surface, &in);
        mended = true;
    }
    // With nothing mended, the pane and Qt already agreed and the menu items are left untouched.
    if (!mended) return;
    // F2, Delete and the properties act on that pane.
    if (keyPane_ == 1) {
        CreateCheckMenus(ctlFolderList->CreateCheck());
    } else {
        // A current file number of zero or more means there is a file to act on; a negative one
        // disables the three items.
        const bool file = ctlPicList->CrntFID() >= 0;
        for (QAction* a : {mnuFileDelete, mnuFileRename, mnuFilePropaty}) a->setEnabled(file);
    }
}

void fomKavrel::cmdButton_MouseDown(int32_t Index)
{
    // The order is essential: the focused pane is recorded before the command runs, because the
    // command may open a window and move the focus. The -1 below then returns the focus to the
    // recorded place.
    GetFocusCtl();
    if (QAction* menu = ButtonMenu(Index); menu && menu->isEnabled()) menu->trigger();
    SetFocusCtl(-1);
}

void fomKavrel::picTray_GotFocus()
{
    // Disabling makes the tray give up the focus it has just received. Its buttons are disabled
    // and enabled along with it, so the two calls must stay paired.
    picTray->setEnabled(false);
    picTray->setEnabled(true);
}

// ====================================================================== menus

void fomKavrel::MenuInit()
{
    // Hiding the action removes only the title from the menu bar; the menus themselves can still
    // be opened as popups.
    for (QMenu* m : {mnuPopup, mnuPopup2, mnuPopup3}) m->menuAction()->setVisible(false);
    // Creates the remaining popup sort entries and copies the captions, so both menus show the
    // same text at the same index.
    for (int32_t i = 0; i < static_cast<int32_t>(mnuViewSortKey.size()); ++i)
        Popup2SortKeyItem(i)->setText(mnuViewSortKey[static_cast<size_t>(i)]->text());
    // A stored key that names no sort key is the default one.
    const int32_t key = Settings.ViewSortKey >= 0 && Settings.ViewSortKey < kSortKeyCount ? Settings.ViewSortKey : 0;
    // This reads the stored setting, so the settings have to be loaded first. The handler flips
    // the order if the list already uses this key, which is why the order is set back to 0
    // afterwards.
    mnuViewSortKey_Click(key);
    ctlPicList->SetSortOrder(0);
    ctlPicList->SetSorted(true);
}

// Sorts by the chosen key, and choosing the current key again reverses the order. From key 2 with
// order 0, another click on 2 gives order 1 and a third gives 0; a click on 5 gives key 5 with
// order 0.
void fomKavrel::mnuViewSortKey_Click(int32_t Index)
{
    // Qt has already toggled the clicked item, which would leave a repeated choice unchecked, so
    // the marks in both menus are set explicitly. setChecked does not emit triggered, so this
    // handler is not entered again.
    for (std::vector<QAction*>* items : {&mnuViewSortKey, &mnuPopup2SortKey})
        for (size_t i = 0; i < items->size(); ++i) (*items)[i]->setChecked(static_cast<int32_t>(i) == Index);
    // Sorting stays off while the key and order change and is switched on again when both are
    // final.
    ctlPicList->SetSorted(false);
    if (ctlPicList->SortKey() == Index) {
        ctlPicList->SetSortOrder(ctlPicList->SortOrder() == 0 ? 1 : 0);
    } else {
        ctlPicList->SetSortOrder(0);
        ctlPicList->SetSortKey(Index);
    }
    ctlPicList->SetSorted(true);
}

void fomKavrel::mnuFileCancel_Click() { ctlPicList->YoyakuClear(); }

// ====================================================================== what the other folders reach

std::string fomKavrel::Caption() const { return caption_; }

void fomKavrel::SetCaption(const std::string& caption)
{
    // The unchanged text is stored because the window title may hold doubled marks. For "a[*].bmp"
    // the title is set to "a[*][*].bmp", while Caption() still returns "a[*].bmp".
    caption_ = caption;
    // Qt reads "[*]" in a title as the modified mark and drops it; a file name holding it stays
    // whole when it is doubled.
    setWindowTitle(QString::fromStdString(caption).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
}

void fomKavrel::Refresh()
{
    // What the window paints itself, its labels, at once; the panes and the tray paint on
    // their own (the thumbnail queue calls this on every tick).
    if (!isVisible()) return;
    // repaint draws before it returns, unlike update, so new status text shows even while a long
    // operation holds up the event loop.
    lblDirName->repaint();
    for (QLabel* l : lblStatus) l->repaint();
}

void fomKavrel::SetMousePointer(int32_t pointer)
{
    // The requested number is stored even when it has no shape of its own here; such values show
    // the default cursor.
    mousePointer_ = pointer;
    switch (pointer) {
    case vbHourglass: setCursor(Qt::WaitCursor); break;
    case vbArrowHourglass: setCursor(Qt::BusyCursor); break;
    default: unsetCursor(); break;
    }
}

// The first toolbar button consults the same action, so this also decides whether pressing that
// button does anything.
void fomKavrel::SetFileCancelEnabled(bool enabled) { mnuFileCancel->setEnabled(enabled); }

// Returns 0 to go on and -1 to stop. Mode 0 asks whether to continue despite low space, mode 1
// reports it and refuses, and other modes return 0 without measuring.
int32_t fomKavrel::DiskFreeCheck(int32_t mode)
{
    if (mode != 0 && mode != 1) return 0;
    try {
        // Three times the database size plus 10485760 bytes, which is 10 * 1024 * 1024. A database
        // of 20971520 bytes thus needs 73400320 bytes, and exactly that much free space is enough.
        const int64_t need = 3 * GetDataBaseSize() + 10485760;
        // The message names the volume the catalogue is written to, whose space is counted: a
        // file system mounted as a folder of its drive (/home on its own disk) by its own mount
        // point, not as the drive's root.
        const std::string folder = DataBaseFolder();
        std::string root = platform::VolumeForPeople(folder);
        // When no volume name comes back, the drive root taken from the folder's path is shown
        // instead.
        if (root.empty()) root = platform::DriveForPeople(PathRootName(folder) + "\\");
        const int64_t free = DataBaseFreeBytes();
        if (free >= need) return 0;
        if (mode == 0) {
            const std::string question = "ドライブ " + root + " のディスク残量が不足しています。残り空き容量 " +
                                         ByteSizeText(free) + "\r\n現在の環境で安全に利用するには " +
                                         ByteSizeText(need) + " 以上の空き容量を\r\n確保することをお勧めします。\r\n\r\n" +
                                         "Kavrel の起動を続行しますか？";
            // No is the default button, so confirming without choosing stops the start. An answer
            // other than Yes counts as a refusal.
            const int32_t style = platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2;
            return platform::MsgBox(question, style, "Kavrel 起動の警告") == platform::vbYes ? 0 : -1;
        }
        platform::MsgBox("ドライブ " + root + " のディスク残量が不足しているのでこの機能は使用できません。\r\n残り空き容量 " +
                             ByteSizeText(free),
                         platform::vbExclamation);
        return -1;
    } catch (...) {
        // A failure while measuring or showing the message counts as enough space, so an
        // unreadable volume does not block the program.
        return 0;
    }
}
