#include "ctlPreView.h"

#include "Dib.h"
#include "DibBlt.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "Strech.h"
#include "modPicIO.h"

#include <QMetaObject>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
} // namespace

ctlPreView::ctlPreView(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ctlPreView"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    picPanel = new PictureBox(this);
    picPanel->setObjectName(QStringLiteral("picPanel"));
    picPicture = new PictureBox(picPanel);
    picPicture->setObjectName(QStringLiteral("picPicture"));
    picPicture->SetBackColor(0xFFFFFF);
    picPicture->installEventFilter(this);
    picPanel->setGeometry(contentsRect());
}

ctlPreView::~ctlPreView() { FreePreView(); }

void ctlPreView::resizeEvent(QResizeEvent* event)
{
    // The panel follows the control; the preview stays as it was laid out.
    QFrame::resizeEvent(event);
    picPanel->setGeometry(contentsRect());
}

void ctlPreView::FreePreView()
{
    try {
        for (DibHandle* h : {&source_, &crop_, &display_}) {
            if (*h) KAVREL(PicIO_DibFree)(*h);
            *h = 0;
        }
    } catch (...) {
    }
    srcW_ = srcH_ = 0;
}

void ctlPreView::Picture(DibHandle dib, int32_t zm)
{
    FreePreView();
    try {
        source_ = dib ? KAVREL(PicIO_DibCopy)(dib) : 0;
    } catch (...) {
        source_ = 0;
    }
    if (source_) {
        int32_t bits = 0;
        GetDibInfo(source_, srcW_, srcH_, bits);
    }
    hasPicture_ = true;
    mode_ = zm;
    MakePreView();
}

void ctlPreView::MakePreView()
{
    if (!hasPicture_) return;
    // Without a copy of the picture there is nothing to show: the box stays empty.
    if (!source_ || srcW_ < 1 || srcH_ < 1) {
        picPicture->SetPicture(QImage());
        picPicture->Move(0, 0, 0, 0);
        return;
    }
    // A hidden control learns its size only when shown: the panel takes it here.
    picPanel->setGeometry(contentsRect());
    const int32_t PW = picPanel->width(), PH = picPanel->height();
    try {
        if (mode_ == 0) {
            const double r = static_cast<double>(srcW_) / srcH_;
            const double pr = PH > 0 ? static_cast<double>(PW) / PH : 0;
            if (r > pr) {
                w_ = PW;
                h_ = Nearest(PW / r);
            } else {
                w_ = Nearest(PH * r);
                h_ = PH;
            }
            w_ = std::max(w_, 1);
            h_ = std::max(h_, 1);
            cropX_ = cropY_ = 0;
            // On a high-resolution screen the fitted picture is resampled to the device pixels
            // of its place (the filters run on those), laid out in the control's pixels.
            ratio_ = picPicture->devicePixelRatioF();
            bufW_ = ratio_ == 1.0 ? w_ : static_cast<int32_t>(std::ceil(w_ * ratio_));
            bufH_ = ratio_ == 1.0 ? h_ : static_cast<int32_t>(std::ceil(h_ * ratio_));
            crop_ = KAVREL(PicIO_DibCreate)(bufW_, bufH_, 24);
            if (crop_) KAVREL(DibStrech)(crop_, source_);
        } else {
            w_ = PW < srcW_ ? PW : srcW_;
            h_ = PH < srcH_ ? PH : srcH_;
            w_ = std::max(w_, 1);
            h_ = std::max(h_, 1);
            cropX_ = Nearest((srcW_ - w_) / 2.0);
            cropY_ = Nearest((srcH_ - h_) / 2.0);
            // One picture pixel to one pixel of the control, whatever the screen: the picture
            // holds no more detail for the device pixels.
            ratio_ = 1.0;
            bufW_ = w_;
            bufH_ = h_;
            crop_ = KAVREL(PicIO_DibCreate)(w_, h_, 24);
            CopyCrop();
        }
        picPicture->Move(Nearest((PW - w_) / 2.0), Nearest((PH - h_) / 2.0), w_, h_);
        // The hand shows that the one-to-one preview can be dragged.
        picPicture->setCursor(mode_ == 0 ? Qt::ArrowCursor : Qt::OpenHandCursor);
        display_ = KAVREL(PicIO_DibCreate)(bufW_, bufH_, 24);
    } catch (...) {
        display_ = 0;
    }
    if (!display_ || !crop_) return;
    Render();
}

void ctlPreView::CopyCrop()
{
    if (crop_) KAVREL(PicIO_DibBlt)(crop_, 0, 0, w_, h_, source_, cropX_, cropY_);
}

void ctlPreView::Render()
{
    // One byte copy into the buffer made with the layout: nothing is allocated per render.
    std::memcpy(reinterpret_cast<void*>(display_), reinterpret_cast<const void*>(crop_),
                static_cast<size_t>(DibTotalSize(crop_)));
    emit SetPicture(display_, crop_);
    DrawPreView(display_);
}

void ctlPreView::RequestPicture()
{
    if (!hasPicture_ || !crop_ || !display_) return;
    try {
        Render();
    } catch (...) {
    }
}

void ctlPreView::DrawPreView(DibHandle dib)
{
    if (ratio_ == 1.0) {
        DrawDibToPicBox(*picPicture, dib);
    } else {
        QImage shown = DibToPicture(dib);
        shown.setDevicePixelRatio(ratio_);
        picPicture->SetPicture(shown);
    }
    picPicture->repaint();
}

void ctlPreView::FollowRatio()
{
    // Moved to a screen of another pixel ratio: the fitted preview is made again for it.
    if (!hasPicture_ || mode_ != 0 || !crop_ || !display_ || picPicture->devicePixelRatioF() == ratio_) return;
    try {
        for (DibHandle* h : {&crop_, &display_}) {
            if (*h) KAVREL(PicIO_DibFree)(*h);
            *h = 0;
        }
    } catch (...) {
    }
    MakePreView();
}

void ctlPreView::PanTo(double x, double y)
{
    cropX_ = Nearest(lastX_ + cropX_ - x);
    cropY_ = Nearest(lastY_ + cropY_ - y);
    lastX_ = Nearest(x);
    lastY_ = Nearest(y);
    cropX_ = std::min(std::max(cropX_, 0), srcW_ - w_);
    cropY_ = std::min(std::max(cropY_, 0), srcH_ - h_);
    CopyCrop();
    DrawPreView(crop_);
}

bool ctlPreView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == picPicture && event->type() == QEvent::Paint && hasPicture_ && mode_ == 0 &&
        picPicture->devicePixelRatioF() != ratio_)
        QMetaObject::invokeMethod(this, [this] { FollowRatio(); }, Qt::QueuedConnection);
    if (watched != picPicture || mode_ == 0 || !crop_ || !display_) return QFrame::eventFilter(watched, event);
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QFrame::eventFilter(watched, event);
    const auto* e = static_cast<QMouseEvent*>(event);
    const QPointF at = e->position();
    try {
        if (type == QEvent::MouseButtonPress) {
            // Holding a button shows the picture as it is.
            lastX_ = Nearest(at.x());
            lastY_ = Nearest(at.y());
            DrawPreView(crop_);
            picPicture->setCursor(Qt::ClosedHandCursor);
        } else if (type == QEvent::MouseMove) {
            // No filter runs while dragging: only the crop follows the mouse.
            if (e->buttons() == Qt::LeftButton) PanTo(at.x(), at.y());
        } else {
            if (e->button() == Qt::LeftButton) PanTo(at.x(), at.y());
            picPicture->setCursor(Qt::OpenHandCursor);
            Render();
        }
    } catch (...) {
    }
    return true;
}
