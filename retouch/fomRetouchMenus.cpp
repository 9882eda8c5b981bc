// The command surface of the editor's window: the menu bar, the toolbar of 29 buttons that run
// the same commands, the layout of toolbar, view panel and status strip, and the keys that
// scroll the view.
#include "fomRetouch.h"

#include "fomRetouchSetup.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <string_view>

namespace {

// The button groups as two-digit counts: file, edit, zoom, geometry, filters, options and help.
constexpr std::string_view kGroups = "030402071102";
// A button's side: 360 twips.
constexpr int kButtonSide = 24;

// Both texts are UTF-8 literals and are read with QString::fromUtf8. The tip becomes the button's
// tooltip, the glyph is drawn into its icon.
struct ButtonDef {
    const char* tip;
    const char* glyph; // what its 16 x 16 picture shows
};

// The position in this table is the button's index everywhere: cmdButton_Click picks the command
// by it and GroupOf the tile colour. A button that is added or moved needs the same change in the
// switch and in kGroups, whose counts add up to the 29 entries (3 + 4 + 2 + 7 + 11 + 2).
constexpr ButtonDef kButtons[fomRetouch::kButtonCount] = {
    {"開く", "開"},       {"上書き保存", "保"}, {"スキャナ読込", "ス"},     {"切り取り", "切"},
    {"コピー", "写"},     {"貼り付け", "貼"},   {"元に戻す", "戻"},         {"拡大", "＋"},
    {"縮小", "－"},       {"サイズ変更", "寸"}, {"左90°回転", "↺"},        {"右90°回転", "↻"},
    {"左右反転", "⇔"},   {"上下反転", "⇕"},   {"縁取り", "縁"},           {"トリミング", "□"},
    {"明るさ調整", "明"}, {"コントラスト調整", "コ"}, {"ぼかし", "ぼ"},      {"シャープ", "シ"},
    {"モノトーン", "モ"}, {"ポスタライズ／減色", "ポ"}, {"エンボス", "エ"},  {"ノイズ除去", "ノ"},
    {"ヒストグラム平坦化", "ヒ"}, {"レベル調整", "レ"}, {"HSB調整", "H"},   {"オプション", "オ"},
    {"ヘルプ", "？"},
};

// The group a button belongs to, 0 to 5.
int GroupOf(int index)
{
    // first runs through the end index of each group: 3, 7, 9, 16, 27, 29. Index 10 is not below
    // 3, 7 or 9 but is below 16, which is reached at g = 6, so it belongs to group 3.
    int first = 0;
    for (size_t g = 0; g + 1 < kGroups.size(); g += 2) {
        first += (kGroups[g] - '0') * 10 + (kGroups[g + 1] - '0');
        if (index < first) return static_cast<int>(g / 2);
    }
    // An index past the last button falls into the last group, which keeps the result inside the
    // six tile colours.
    return 5;
}

// The button's picture: its glyph on a tile of its group's colour.
QPixmap ButtonPicture(int index)
{
    // One colour for each group of kGroups, in the same order; a seventh group would need a
    // seventh colour.
    static const QColor tiles[] = {QColor(70, 110, 170), QColor(90, 140, 80), QColor(120, 100, 160),
                                   QColor(170, 110, 50), QColor(160, 70, 80), QColor(90, 90, 90)};
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared first; the corners outside the rounded
    // tile stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tiles[GroupOf(index)]);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font = p.font();
    // The size is given in pixels, not points, so the glyph fits the 16 pixel tile whatever the
    // screen's resolution.
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf8(kButtons[index].glyph));
    return pixmap;
}

// Adds one command to the menu. The menu owns the action and is also the context of the
// connection, so the stored function goes when the menu does. The checked flag that triggered
// carries is dropped, as the commands take no argument.
QAction* Item(QMenu* menu, const char* name, const char* caption, std::function<void()> run)
{
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromLatin1(name));
    QObject::connect(item, &QAction::triggered, menu, [run = std::move(run)] { run(); });
    return item;
}

// The separator is handed back as an action, so that it can be hidden or shown later like any
// other item.
QAction* Separator(QMenu* menu, const char* name)
{
    QAction* item = menu->addSeparator();
    item->setObjectName(QString::fromLatin1(name));
    return item;
}

// With a parent the new menu becomes its submenu and bar is not used; with a null parent it goes
// onto the bar.
QMenu* Menu(QMenuBar* bar, QMenu* parent, const char* name, const char* caption)
{
    QMenu* menu = parent ? parent->addMenu(QString::fromUtf8(caption)) : bar->addMenu(QString::fromUtf8(caption));
    menu->setObjectName(QString::fromLatin1(name));
    // The action that stands for the menu in its parent gets the same name. It is this action, not
    // the menu, that HoldMenusDuringLoad disables.
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

// Creates the menus and items in the order they are shown and keeps each in its member. Items run
// the same _Click methods as the toolbar, so a command behaves alike from both places.
// HoldMenusDuringLoad and PassesDuringLoad compare and use these members, so this has to run
// before a picture is loaded.
void fomRetouch::BuildMenus()
{
    QMenuBar* bar = menuBar();
    mnuFile = Menu(bar, nullptr, "mnuFile", "ファイル(&F)");
    mnuFileOpen = Item(mnuFile, "mnuFileOpen", "開く(&O)...", [this] { mnuFileOpen_Click(); });
    // While a picture is read, PassesDuringLoad lets this shortcut through by comparing the
    // event's receiver with mnuFileOpen.
    mnuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileSave = Item(mnuFile, "mnuFileSave", "上書き保存(&S)", [this] { mnuFileSave_Click(); });
    mnuFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSaveAs = Item(mnuFile, "mnuFileSaveAs", "名前を付けて保存(&A)...", [this] { mnuFileSaveAs_Click(); });
    mnuFilePart0 = Separator(mnuFile, "mnuFilePart0");
    mnuFileReadScanner = Item(mnuFile, "mnuFileReadScanner", "スキャナーから読み込み(&M)...",
                              [this] { mnuFileReadScanner_Click(); });
    mnuFileSelectScanner = Item(mnuFile, "mnuFileSelectScanner", "スキャナーの選択(&L)...",
                                [this] { mnuFileSelectScanner_Click(); });
    mnuFilePart1 = Separator(mnuFile, "mnuFilePart1");
    mnuFilePart2 = Separator(mnuFile, "mnuFilePart2");
    // Nothing stands between this separator and the one before it here, so it starts hidden.
    mnuFilePart2->setVisible(false);
    // Closing the window runs the close sequence: the save question, the placement, the settings.
    mnuFileExit = Item(mnuFile, "mnuFileExit", "閉じる(&X)", [this] { close(); });

    mnuEdit = Menu(bar, nullptr, "mnuEdit", "編集(&E)");
    mnuEditUndo = Item(mnuEdit, "mnuEditUndo", "元に戻す(&U)", [this] { mnuEditUndo_Click(); });
    mnuEditUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuEditRetry = Item(mnuEdit, "mnuEditRetry", "最初の状態に戻す(&R)", [this] { mnuEditRetry_Click(); });
    mnuEditPart1 = Separator(mnuEdit, "mnuEditPart1");
    mnuEditCut = Item(mnuEdit, "mnuEditCut", "切り取り(&T)", [this] { mnuEditCut_Click(); });
    mnuEditCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuEditCopy = Item(mnuEdit, "mnuEditCopy", "コピー(&C)", [this] { mnuEditCopy_Click(); });
    mnuEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuEditPaste = Item(mnuEdit, "mnuEditPaste", "貼り付け(&P)", [this] { mnuEditPaste_Click(); });
    mnuEditPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));

    mnuView = Menu(bar, nullptr, "mnuView", "表示(&V)");
    mnuViewZoomIn = Item(mnuView, "mnuViewZoomIn", "拡大(&U)", [this] { mnuViewZoomIn_Click(); });
    mnuViewZoomDown = Item(mnuView, "mnuViewZoomDown", "縮小(&D)", [this] { mnuViewZoomDown_Click(); });

    mnuTool = Menu(bar, nullptr, "mnuTool", "ツール(&T)");
    mnuToolResize = Item(mnuTool, "mnuToolResize", "サイズ変更(&S)...", [this] { mnuToolResize_Click(); });
    // The Tool menu is passed as parent, so this one and the mirror menu below open as submenus of
    // it.
    mnuToolRotation = Menu(bar, mnuTool, "mnuToolRotation", "回転(&R)");
    mnuToolRotationR = Item(mnuToolRotation, "mnuToolRotationR", "右 90°(&R)", [this] { mnuToolRotationR_Click(); });
    mnuToolRotationL = Item(mnuToolRotation, "mnuToolRotationL", "左 90°(&L)", [this] { mnuToolRotationL_Click(); });
    mnuToolReverce = Menu(bar, mnuTool, "mnuToolReverce", "反転(&A)");
    mnuToolReverceH = Item(mnuToolReverce, "mnuToolReverceH", "左右反転(&H)", [this] { mnuToolReverceH_Click(); });
    mnuToolReverceV = Item(mnuToolReverce, "mnuToolReverceV", "上下反転(&V)", [this] { mnuToolReverceV_Click(); });
    mnuToolFrame = Item(mnuTool, "mnuToolFrame", "縁どり(&F)...", [this] { mnuToolFrame_Click(); });
    mnuToolTrim = Item(mnuTool, "mnuToolTrim", "トリミング(&T)", [this] { mnuToolTrim_Click(); });
    mnuToolPart1 = Separator(mnuTool, "mnuToolPart1");
    mnuToolValue = Item(mnuTool, "mnuToolValue", "明るさ調整(&V)...", [this] { mnuToolValue_Click(); });
    mnuToolContrast = Item(mnuTool, "mnuToolContrast", "コントラスト調整(&C)...", [this] { mnuToolContrast_Click(); });
    mnuToolShade = Item(mnuTool, "mnuToolShade", "ぼかし(&H)...", [this] { mnuToolShade_Click(); });
    mnuToolSharp = Item(mnuTool, "mnuToolSharp", "シャープ(&P)...", [this] { mnuToolSharp_Click(); });
    mnuToolMonotone = Item(mnuTool, "mnuToolMonotone", "モノトーン(&M)...", [this] { mnuToolMonotone_Click(); });
    mnuToolPoster = Item(mnuTool, "mnuToolPoster", "ポスタライズ/減色(&G)...", [this] { mnuToolPoster_Click(); });
    mnuToolEnbos = Item(mnuTool, "mnuToolEnbos", "エンボス(&E)...", [this] { mnuToolEnbos_Click(); });
    mnuToolNoise = Item(mnuTool, "mnuToolNoise", "ノイズ除去(&N)...", [this] { mnuToolNoise_Click(); });
    mnuToolHist = Item(mnuTool, "mnuToolHist", "ヒストグラム平坦化(&H)", [this] { mnuToolHist_Click(); });
    mnuToolLevel = Item(mnuTool, "mnuToolLevel", "レベル調整(&L)...", [this] { mnuToolLevel_Click(); });
    mnuToolHSV = Item(mnuTool, "mnuToolHSV", "HSB調整(&B)...", [this] { mnuToolHSV_Click(); });
    mnuToolPart2 = Separator(mnuTool, "mnuToolPart2");
    mnuToolSetup = Item(mnuTool, "mnuToolSetup", "オプション設定(&O)...", [this] { mnuToolSetup_Click(); });

    mnuHelp = Menu(bar, nullptr, "mnuHelp", "ヘルプ(&H)");
    mnuHelpTopic = Item(mnuHelp, "mnuHelpTopic", "トピックの検索(&S)...", [this] { mnuHelpTopic_Click(); });
    mnuHelpPart1 = Separator(mnuHelp, "mnuHelpPart1");
    mnuHelpVersion = Item(mnuHelp, "mnuHelpVersion", "バージョン情報(&V)", [this] { mnuHelpVersion_Click(); });
}

// Creates the buttons without placing them; ArrangeToolbar does that on each resize. The tray
// becomes a child of the central widget, so BuildView, which sets that widget, has to run first.
void fomRetouch::BuildToolbar()
{
    picTray = new QWidget(centralWidget());
    picTray->setObjectName(QStringLiteral("picTray"));
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QToolButton(picTray);
        button->setObjectName(QStringLiteral("cmdButton%1").arg(i));
        button->setToolTip(QString::fromUtf8(kButtons[i].tip));
        button->setIcon(ButtonPicture(i));
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(true);
        // A click does not move the keyboard focus to the button, so the arrow keys keep reaching
        // the window.
        button->setFocusPolicy(Qt::NoFocus);
        // ArrangeToolbar reads the size back from button 0 and uses it for the whole row, so the
        // buttons must all have the same size.
        button->resize(kButtonSide, kButtonSide);
        // The index is captured by value, so each button keeps its own number after the loop has
        // moved on.
        connect(button, &QToolButton::clicked, this, [this, i] { cmdButton_Click(i); });
        cmdButton[static_cast<size_t>(i)] = button;
    }
}

// Runs the command of a button by calling the menu item's handler directly, so an item that is
// disabled in the menu does not stop its button here. The order is that of kButtons: left rotation
// is 10 and right is 11, while the menu lists right first. An unknown index runs nothing.
void fomRetouch::cmdButton_Click(int32_t index)
{
    switch (index) {
    case 0: mnuFileOpen_Click(); break;
    case 1: mnuFileSave_Click(); break;
    case 2: mnuFileReadScanner_Click(); break;
    case 3: mnuEditCut_Click(); break;
    case 4: mnuEditCopy_Click(); break;
    case 5: mnuEditPaste_Click(); break;
    case 6: mnuEditUndo_Click(); break;
    case 7: mnuViewZoomIn_Click(); break;
    case 8: mnuViewZoomDown_Click(); break;
    case 9: mnuToolResize_Click(); break;
    case 10: mnuToolRotationL_Click(); break;
    case 11: mnuToolRotationR_Click(); break;
    case 12: mnuToolReverceH_Click(); break;
    case 13: mnuToolReverceV_Click(); break;
    case 14: mnuToolFrame_Click(); break;
    case 15: mnuToolTrim_Click(); break;
    case 16: mnuToolValue_Click(); break;
    case 17: mnuToolContrast_Click(); break;
    case 18: mnuToolShade_Click(); break;
    case 19: mnuToolSharp_Click(); break;
    case 20: mnuToolMonotone_Click(); break;
    case 21: mnuToolPoster_Click(); break;
    case 22: mnuToolEnbos_Click(); break;
    case 23: mnuToolNoise_Click(); break;
    case 24: mnuToolHist_Click(); break;
    case 25: mnuToolLevel_Click(); break;
    case 26: mnuToolHSV_Click(); break;
    case 27: mnuToolSetup_Click(); break;
    case 28: mnuHelpTopic_Click(); break;
    default: break;
    }
    // Taking the tray's state away for a moment moves the keyboard focus off the button, so
    // that the arrow keys scroll the view again.
    picTray->setEnabled(false);
    picTray->setEnabled(true);
}

void fomRetouch::mnuToolSetup_Click()
{
    // The call returns when the dialog is closed. The dialog writes the settings itself on OK, so
    // its result is not needed here.
    fomSetup dialog(this);
    dialog.exec();
}

// ---------------------------------------------------------------- layout

void fomRetouch::ArrangeToolbar()
{
    const int w = centralWidget()->width();
    // A minimised window keeps its layout.
    if (w <= 0) return;
    // The first button stands for all of them. With a side of 24 the gap between two groups is 8
    // pixels.
    const int bw = cmdButton[0]->width();
    const int bh = cmdButton[0]->height();
    const int gap = bw / 3;
    int x = 0, y = 0;
    size_t i = 0;
    // Places whole groups from left to right. In a window 640 wide the first four end at 72, 176,
    // 232 and 408; the fifth would end at 416 + 264 = 680 and so moves to the second row, where
    // the sixth follows at 272. The third ends at 232, below the limit of 11 * 24 = 264, which
    // keeps it in the first row at any width.
    for (size_t g = 0; g + 1 < kGroups.size(); g += 2) {
        const int n = (kGroups[g] - '0') * 10 + (kGroups[g + 1] - '0');
        // A group that does not fit starts a new row, but the first three groups always share
        // the first one, however narrow the window.
        if (x > 0 && x + n * bw >= w && x + n * bw > 11 * bw) {
            // The test for x > 0 before this keeps a group wider than the window at the start of
            // its row, instead of leaving an empty row above it.
            x = 0;
            y += bh;
        }
        // i runs on across the groups, so the counts in kGroups must not add up to more than the
        // number of buttons.
        for (int k = 0; k < n; ++k, ++i) {
            cmdButton[i]->move(x, y);
            x += bw;
        }
        x += gap;
    }
    // The tray is as high as its rows, 24 pixels for one and 48 for two. Form_Resize reads this
    // height to place the panel below.
    picTray->setGeometry(0, 0, w, y + bh);
}

// Stacks the three parts from top to bottom. The toolbar goes first because its number of rows
// decides where the panel starts; the panel then gets the height that toolbar and status strip
// leave. Widths and heights are set separately, so a window with no room in one direction keeps
// its old layout there.
void fomRetouch::Form_Resize()
{
    ArrangeToolbar();
    const int innerW = centralWidget()->width();
    const int innerH = centralWidget()->height();
    const int t = picTray->height();
    const int s = picStatus->height();
    const int p = innerH - t - s;
    if (innerW > 0) {
        picPanel->setGeometry(0, picPanel->y(), innerW, picPanel->height());
        picStatus->setGeometry(0, picStatus->y(), innerW, s);
        LayoutStatus();
    }
    if (innerH > t) {
        if (p > 0) picPanel->setGeometry(picPanel->x(), t, picPanel->width(), p);
        // t + p equals innerH - s, so the strip stays at the bottom edge even when p is zero or
        // negative and the panel keeps its former height.
        picStatus->move(0, t + p);
    }
    LayoutPanel();
}

// ---------------------------------------------------------------- keys

void fomRetouch::keyPressEvent(QKeyEvent* event)
{
    const int16_t shift = (event->modifiers() & Qt::ShiftModifier) ? 1 : 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The keys that scroll are handled and accepted here; other keys go on to QMainWindow.
        Form_KeyDown(event->key(), shift);
        event->accept();
        return;
    default: QMainWindow::keyPressEvent(event);
    }
}

void fomRetouch::Form_KeyDown(int key, int16_t shift)
{
    switch (key) {
    case Qt::Key_Up: ScrollUp(shift); break;
    case Qt::Key_Down: ScrollDown(shift); break;
    case Qt::Key_Left: ScrollLeft(shift); break;
    case Qt::Key_Right: ScrollRight(shift); break;
    case Qt::Key_PageUp: ScrollPageUp(); break;
    case Qt::Key_PageDown: ScrollPageDown(); break;
    default: return;
    }
    // Draws at once instead of waiting for the event loop, so the steps show while a key is held
    // down. Other keys have returned before this.
    repaint();
}

namespace {

// One step on a bar: towards Min (back) or Max; the bar's change event moves the view. A
// disabled or hidden bar does nothing.
void Step(QScrollBar* bar, bool large, bool back)
{
    if (!bar->isEnabled() || bar->isHidden()) return;
    // The bars count picture pixels, not screen pixels. A small step is the 16 set in BuildView, a
    // large one the visible extent set by SetScrollBars, so at double zoom one arrow key moves the
    // view by 32 screen pixels.
    const int step = large ? bar->pageStep() : bar->singleStep();
    // The step stops at the end of the range: from 10 with a step of 16 and a minimum of 0, the
    // bar goes to 0. At the end already, the value does not change and nothing is redrawn.
    if (back) bar->setValue(bar->value() - step > bar->minimum() ? bar->value() - step : bar->minimum());
    else bar->setValue(bar->value() + step < bar->maximum() ? bar->value() + step : bar->maximum());
}

} // namespace

// Bit 0 of shift turns an arrow key's small step into a whole page; the page keys further down
// take the large step regardless.
void fomRetouch::ScrollUp(int16_t shift) { Step(vscBar, (shift & 1) != 0, true); }
void fomRetouch::ScrollDown(int16_t shift) { Step(vscBar, (shift & 1) != 0, false); }
void fomRetouch::ScrollLeft(int16_t shift) { Step(hscBar, (shift & 1) != 0, true); }
void fomRetouch::ScrollRight(int16_t shift) { Step(hscBar, (shift & 1) != 0, false); }
void fomRetouch::ScrollPageUp() { Step(vscBar, true, true); }
void fomRetouch::ScrollPageDown() { Step(vscBar, true, false); }
