// The folder tree's drawing surface: it shows the control's backing image and hands the mouse,
// the keys, the focus and drags to the control in the system's terms (button and shift bits,
// virtual-key codes, drop effects). The control answers through TreeSurfaceInput, so that the
// surface needs nothing else of it.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <cstdint>

class QDropEvent;
class QMimeData;

// A drop action as an effect: 1 copy, 2 move (a move the target did itself too), 4 link, 0 none.
int32_t DropEffect(Qt::DropActions action);

// What the surface asks of the control behind it. Buttons: 1 left, 2 right, 4 middle; shift
// bits: 1 Shift, 2 Ctrl, 4 Alt; effects as DropEffect.
class TreeSurfaceInput {
public:
    virtual ~TreeSurfaceInput() = default;
    // The picture of the visible rows.
    virtual const QImage& SurfaceImage() const = 0;
    // Whether the tree holds the focus as far as it is concerned.
    virtual bool IsForcus() const = 0;
    virtual void picFolderList_MouseDown(int32_t Button, int32_t Shift, float X, float Y) = 0;
    virtual void picFolderList_MouseMove(int32_t Button, int32_t Shift, float X, float Y) = 0;
    virtual void picFolderList_Click() = 0;
    virtual void picFolderList_DblClick() = 0;
    virtual void picFolderList_KeyDown(int32_t KeyCode, int32_t Shift) = 0;
    virtual void picFolderList_GotFocus() = 0;
    virtual void picFolderList_LostFocus() = 0;
    // State 0 entering, 1 leaving, 2 moving over; Effect in: the effects offered, out: the one taken.
    virtual void picFolderList_OLEDragOver(const QMimeData* Data, int32_t& Effect, int32_t Button, int32_t Shift,
                                           float X, float Y, int32_t State) = 0;
    virtual void picFolderList_OLEDragDrop(const QMimeData* Data, int32_t& Effect, int32_t Button, int32_t Shift,
                                           float X, float Y) = 0;
};

class TreeSurface : public QWidget {
public:
    TreeSurface(TreeSurfaceInput* tree, QWidget* parent);

    // The control goes: what reaches the surface after this finds no control.
    void Detach() { tree_ = nullptr; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // The second press of a double-click is no press: Qt's own handler would run the press
    // handler again and toggle an expand mark twice.
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Over(QDropEvent* e, int32_t state);

    TreeSurfaceInput* tree_;
    bool lastPress_ = false;
    bool lastWasSecond_ = false;
    Qt::MouseButton lastButton_ = Qt::NoButton;
    ulong lastTime_ = 0;
    QPoint lastAt_;
};
