// The live preview beside the filter dialogs' controls. The host hands it the picture once and
// asks it to render again whenever a setting changes; on each render the control raises
// SetPicture with a display buffer that already holds the unfiltered view, and the host filters
// it in place. Fitted mode (0) shows the whole picture resampled to the preview area; the
// one-to-one mode (1) shows a crop at the picture's own scale that the user pans with the mouse,
// and holding a button shows the unfiltered crop. The control owns its three pictures: the
// copy of the host's picture, the crop buffer (the unfiltered view) and the display buffer. On a
// high-resolution screen the fitted mode's buffers hold the device pixels of the preview's place.
#pragma once

#include "KavrelApi.h"

#include <QFrame>

#include <cstdint>

class PictureBox;

class ctlPreView : public QFrame {
    Q_OBJECT
public:
    explicit ctlPreView(QWidget* parent = nullptr);
    ~ctlPreView() override;

    // Takes a copy of the 24-bit picture, lays the preview out in mode zm (0 fitted, 1 one to
    // one) and renders once. The host keeps its picture.
    void Picture(DibHandle dib, int32_t zm);
    // Renders again at the current crop: the unfiltered view copied over the display buffer,
    // SetPicture, and the display buffer drawn. Nothing before the first Picture.
    void RequestPicture();
    // Frees the three pictures (the host's unload and the destructor).
    void FreePreView();

    // The preview area (the panel's inside) and the box that shows the preview in it.
    PictureBox* picPanel = nullptr;
    PictureBox* picPicture = nullptr;

    // State, for the hosts' tests.
    int32_t Mode() const { return mode_; }
    int32_t CropX() const { return cropX_; }
    int32_t CropY() const { return cropY_; }
    DibHandle CropBuffer() const { return crop_; }
    DibHandle DisplayBuffer() const { return display_; }

signals:
    // destDIB holds a copy of srcDIB; the host renders its effect into destDIB. Both handles
    // stay the control's.
    void SetPicture(DibHandle destDIB, DibHandle srcDIB);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void MakePreView();
    void DrawPreView(DibHandle dib);
    void Render();
    // Moves the crop by the mouse's way from the last position (dragging), then shows it.
    void PanTo(double x, double y);
    void CopyCrop();
    // The fitted preview made again when the screen's pixel ratio is no longer the one it was
    // made for.
    void FollowRatio();

    int32_t mode_ = 0;
    bool hasPicture_ = false;
    DibHandle source_ = 0;
    int32_t srcW_ = 0, srcH_ = 0;
    DibHandle crop_ = 0;
    DibHandle display_ = 0;
    int32_t w_ = 0, h_ = 0;          // the preview's size in the control's pixels
    qreal ratio_ = 1;                // device pixels per pixel of the buffers
    int32_t bufW_ = 0, bufH_ = 0;    // the crop and display buffers' size: w_ x h_ times ratio_
    int32_t cropX_ = 0, cropY_ = 0;
    int32_t lastX_ = 0, lastY_ = 0;
};
