// The print preview: the modal, resizable window "印刷プレビュー" that shows the pages of a print
// job one at a time, composed by the page composer on a box that stands for the paper. The
// page fills the window's width and scrolls vertically; the user pages back and forth, switches
// to pictures of higher quality, and prints the page on show. The normal preview takes every
// picture from the catalogue's thumbnails, so building a page opens no picture file.
#pragma once

#include "KavrelApi.h"
#include "modPTemp.h"
#include "modPrintPage.h"

#include <QDialog>
#include <QMargins>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

class PictureBox;
class PrnPreviewBox;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;

class fomPreView : public QDialog {
public:
    explicit fomPreView(QWidget* owner = nullptr);
    ~fomPreView() override;

    // Shows the pages of the files (template path, rotation 0/1/3, fit 0-2, quality code, start
    // slot, copies, paper code) modally; returns when the window closes.
    void PreView(const std::string& fnm, int32_t rec, int32_t fit, int32_t Qualty, int32_t TempOfs, int32_t Copies,
                 int16_t PaperSize, const std::vector<int32_t>& FIDs, int32_t nFID);
    // The same without showing the window: the parameters kept, the log line written, the
    // window placed (for a caller that shows it itself, and for tests).
    void Prepare(const std::string& fnm, int32_t rec, int32_t fit, int32_t Qualty, int32_t TempOfs, int32_t Copies,
                 int16_t PaperSize, const std::vector<int32_t>& FIDs, int32_t nFID);

    // ---- What the window does
    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    // Closing: the wheel unhooked, the placement stored.
    void Form_QueryUnload();
    void SetPreViewScroll();
    void ReDrawPage();
    // Builds the page on show on the box (mode true) or prints it (false) with the size cap:
    // what the job's end said (0, or -2 when the printed page did not reach the printer), -1
    // when the job could not start (-2 for a print that found no printer because the print
    // service does not answer or no longer has the queue).
    int32_t MakePreViewPage(bool mode, int32_t cap);
    // key: a Qt key code; shift: Shift 1, Ctrl 2, Alt 4. True when the key was the window's.
    bool Form_KeyDown(int key, uint32_t shift);
    void cmdBack_Click();
    void cmdNext_Click();
    void cmdPrintPage_Click();
    void chkQualty_Click();
    void SavePreViewWinPos();

    // ---- Controls
    QWidget* picPanel = nullptr;
    PrnPreviewBox* picPreView = nullptr;
    QScrollBar* vscBar = nullptr;
    QWidget* picCtrl = nullptr;
    QCheckBox* chkQualty = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdPrintPage = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* lblPage = nullptr;
    PictureBox* picTmp1 = nullptr; // the composer's work box
    PictureBox* picTmp = nullptr;  // file icons are drawn here

    // ---- State
    bool Closing = false;
    std::vector<int32_t> FIDs;
    int32_t FileCount = 0;
    std::string TemplatePath;
    int32_t Rotation = 0;
    int32_t Fit = 0;
    int32_t Quality = -4;
    int32_t StartSlot = 1;
    int32_t Copies = 1;
    int16_t Paper = -1;
    int32_t CurrentPage = 0;
    int32_t PageCount = 0;
    PTempInfoRec Info;
    bool WheelHooked = false;
    bool PageBuilt = false; // the page on show was built since this opening
    // The job record of the last page built or printed (for those who look: tests).
    PrintJobRec LastJob;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void done(int r) override;

private:
    // Puts the window with its client area at client, moved and cut so that its frame lies in
    // the screen's free area; and again once the frame is known.
    void PlaceOnScreen(const QRect& client);
    void KeepFrameOnScreen();
    // The window's frame around its client area (none while it is not known).
    QMargins FrameMargins() const;
    // The part of the screen a window may take: the screen without the desktop's panels.
    QRect FreeScreenArea() const;
    // Takes the keyboard focus away from the control bar, so the arrows keep reaching the window.
    void Refocus(QWidget* control);
};

// The frame of a window whose client area was at client, moved and cut to lie in the area (the
// client kept at least the smallest size); frame holds the margins of the window's frame.
QRect PlaceFrameInArea(const QRect& client, const QMargins& frame, const QRect& area, const QSize& minimum);

// The program's one preview window, made on first use.
fomPreView& PreViewWindow();
