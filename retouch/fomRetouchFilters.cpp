// The Tool menu's commands that ask a setup dialog first: the thirteen filters, resizing and
// frames. Each dialog is made on its first use and kept; the choices the editor remembers (the
// contrast anchor, the monotone colours, the posterise mode and count, the blur and emboss
// kinds, the frame and the resize flags) go to the dialogs by reference to the settings, so a
// choice made is the next use's start and is saved with the settings. Strengths and radii start
// afresh every time.
#include "fomRetouch.h"

#include "Dib.h"
#include "DibBlt.h"
#include "RetouchMode.h"
#include "Strech.h"
#include "SystemServices.h"
#include "fomContrastSetup.h"
#include "fomEnbosSetup.h"
#include "fomFrameSetup.h"
#include "fomHSVSetup.h"
#include "fomHistSetup.h"
#include "fomLevelSetup.h"
#include "fomMonotoneSetup.h"
#include "fomNoiseSetup.h"
#include "fomPosterSetup.h"
#include "fomResizeSetup.h"
#include "fomRetouchParts.h"
#include "fomShadeSetup.h"
#include "fomSharpSetup.h"
#include "fomValueSetup.h"
#include "modRetouchPicIO.h"
#include "modRetouchSettings.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <string>

namespace {

// The dialog of a slot, made on its first use as a child of the window.
template <class Form>
Form& Made(Form*& slot, QWidget* window)
{
    if (!slot) slot = new Form(window);
    return *slot;
}

} // namespace

fomContrastSetup& fomRetouch::ContrastSetup() { return Made(contrastSetup_, this); }
fomValueSetup& fomRetouch::ValueSetup() { return Made(valueSetup_, this); }
fomMonotoneSetup& fomRetouch::MonotoneSetup() { return Made(monotoneSetup_, this); }
fomLevelSetup& fomRetouch::LevelSetup() { return Made(levelSetup_, this); }
fomHSVSetup& fomRetouch::HSVSetup() { return Made(hsvSetup_, this); }
fomPosterSetup& fomRetouch::PosterSetup() { return Made(posterSetup_, this); }
fomShadeSetup& fomRetouch::ShadeSetup() { return Made(shadeSetup_, this); }
fomSharpSetup& fomRetouch::SharpSetup() { return Made(sharpSetup_, this); }
fomEnbosSetup& fomRetouch::EnbosSetup() { return Made(enbosSetup_, this); }
fomNoiseSetup& fomRetouch::NoiseSetup() { return Made(noiseSetup_, this); }
fomHistSetup& fomRetouch::HistSetup() { return Made(histSetup_, this); }
fomResizeSetup& fomRetouch::ResizeSetup() { return Made(resizeSetup_, this); }
fomFrameSetup& fomRetouch::FrameSetup() { return Made(frameSetup_, this); }

DibHandle fomRetouch::Filtered(DibHandle src, const RetouchParam& param)
{
    return FilterPicture ? FilterPicture(src, param) : RetouchDib(0, src, param);
}

void fomRetouch::RunFilter(const char* command, const std::function<bool(DibHandle area, RetouchParam& param)>& dialog)
{
    if (!CrntDib) return;
    DibHandle area = GetWorkArea();
    if (!area) {
        ToolFailed(command);
        return;
    }
    RetouchParam param{};
    if (!dialog(area, param)) {
        FreeDib(area);
        return;
    }
    bool done = false;
    {
        Hourglass busy(this);
        DibHandle out = Filtered(area, param);
        FreeDib(area);
        done = TakeEdit(out);
    }
    // A filter the library could not compute changes nothing, the undo picture included.
    if (!done) ToolFailed(command);
}

void fomRetouch::mnuToolContrast_Click()
{
    RunFilter("コントラスト調整", [this](DibHandle area, RetouchParam& param) {
        int32_t con = 0, res = -1;
        ContrastSetup().View(area, con, RetouchSettings.ContAnchor, res);
        if (res == -1 || con == 0) return false;
        param = ContrastParam(con, RetouchSettings.ContAnchor);
        return true;
    });
}

void fomRetouch::mnuToolValue_Click()
{
    RunFilter("明るさ調整", [this](DibHandle area, RetouchParam& param) {
        int32_t valu = 0, res = -1;
        ValueSetup().View(area, valu, res);
        if (res == -1 || valu == 0) return false;
        param = BrightnessParam(valu);
        return true;
    });
}

void fomRetouch::mnuToolMonotone_Click()
{
    RunFilter("モノトーン", [this](DibHandle area, RetouchParam& param) {
        int32_t res = -1;
        MonotoneSetup().View(area, RetouchSettings.MonoBlack, RetouchSettings.MonoWhite, res);
        if (res == -1) return false;
        param = MonotoneParam(RetouchSettings.MonoBlack, RetouchSettings.MonoWhite);
        return true;
    });
}

void fomRetouch::mnuToolLevel_Click()
{
    RunFilter("レベル調整", [this](DibHandle area, RetouchParam& param) {
        // Low 0 and high 255 in every channel; confirmed as they are, they still apply.
        int32_t bc = 0, wC = 0xFFFFFF, res = -1;
        LevelSetup().View(area, bc, wC, res);
        if (res == -1) return false;
        param = LevelParam(bc, wC);
        return true;
    });
}

void fomRetouch::mnuToolHSV_Click()
{
    RunFilter("HSB調整", [this](DibHandle area, RetouchParam& param) {
        std::array<int32_t, 3> hsv{};
        int32_t res = -1;
        HSVSetup().View(area, hsv, res);
        if (res == -1 || (hsv[0] == 0 && hsv[1] == 0 && hsv[2] == 0)) return false;
        param = HueSatParam(hsv[0], hsv[1], hsv[2]);
        return true;
    });
}

void fomRetouch::mnuToolPoster_Click()
{
    RunFilter("ポスタライズ／減色", [this](DibHandle, RetouchParam& param) {
        // The preview shows the whole picture, since a palette is made from all of it; the
        // filter then works on the work area.
        int32_t res = -1;
        PosterSetup().View(CrntDib, RetouchSettings.PostCNum, RetouchSettings.PostQFlg, res);
        if (res == -1 || RetouchSettings.PostCNum < 1) return false;
        param = PosterParam(RetouchSettings.PostQFlg, RetouchSettings.PostCNum);
        return true;
    });
}

void fomRetouch::mnuToolShade_Click()
{
    RunFilter("ぼかし", [this](DibHandle area, RetouchParam& param) {
        int32_t sha = 0, res = -1;
        ShadeSetup().View(area, sha, RetouchSettings.ShadeMode, res);
        if (res == -1 || sha == 0) return false;
        param = ShadeParam(sha, RetouchSettings.ShadeMode);
        return true;
    });
}

void fomRetouch::mnuToolSharp_Click()
{
    RunFilter("シャープ", [this](DibHandle area, RetouchParam& param) {
        int32_t sha = 0, rect = 0, res = -1;
        SharpSetup().View(area, sha, rect, res);
        if (res == -1 || sha == 0 || rect == 0) return false;
        param = SharpParam(sha, rect);
        return true;
    });
}

void fomRetouch::mnuToolEnbos_Click()
{
    RunFilter("エンボス", [this](DibHandle area, RetouchParam& param) {
        int32_t enb = 0, res = -1;
        EnbosSetup().View(area, enb, RetouchSettings.EnbosFlg, res);
        if (res == -1 || enb == 0) return false;
        param = EnbosParam(enb, RetouchSettings.EnbosFlg);
        return true;
    });
}

void fomRetouch::mnuToolNoise_Click()
{
    RunFilter("ノイズ除去", [this](DibHandle area, RetouchParam& param) {
        int32_t noi = 0, res = -1;
        NoiseSetup().View(area, noi, res);
        if (res == -1 || noi == 0) return false;
        param = NoiseParam(noi);
        return true;
    });
}

void fomRetouch::mnuToolHist_Click()
{
    RunFilter("ヒストグラム平坦化", [this](DibHandle area, RetouchParam& param) {
        int32_t flg = 0, res = -1;
        HistSetup().View(area, flg, res);
        if (res == -1) return false;
        param = HistParam(flg);
        return true;
    });
}

void fomRetouch::mnuToolFrame_Click()
{
    if (!CrntDib) return;
    // A frame always belongs to the whole picture, whatever is selected.
    RetouchSettingsRec& s = RetouchSettings;
    int32_t res = -1;
    FrameSetup().View(CrntDib, s.FrameMode, s.FrameWidth, s.FrameColor, res);
    if (res != 0 || s.FrameWidth <= 0) return;
    bool done = false;
    {
        Hourglass busy(this);
        DibHandle framed = 0;
        if (s.FrameMode == -1) {
            // Outside: a canvas of the frame's colour, the picture in its middle.
            const int64_t w = int64_t{DibInfo.biWidth} + 2 * int64_t{s.FrameWidth};
            const int64_t h = int64_t{DibInfo.biHeight} + 2 * int64_t{s.FrameWidth};
            if (w <= INT32_MAX && h <= INT32_MAX) framed = NewPicture24(int32_t(w), int32_t(h));
            if (framed) {
                KAVREL(PicIO_DibCls)(framed, s.FrameColor);
                const int32_t fw = s.FrameWidth;
                KAVREL(PicIO_DibBlt)(framed, fw, fw, DibInfo.biWidth, DibInfo.biHeight, CrntDib, 0, 0);
            }
        } else {
            framed = Filtered(CrntDib, FrameParam(s.FrameMode, s.FrameWidth, s.FrameColor));
        }
        done = TakeNewPicture(framed);
    }
    if (!done) ToolFailed("縁取り");
}

void fomRetouch::mnuToolResize_Click()
{
    if (!CrntDib) return;
    // A picture that cannot be made is the run-time error "out of memory", reported by its
    // description as every run-time error of the command is.
    static constexpr const char* kOutOfMemory = "メモリが不足しています。";
    DibHandle fresh = 0, tmp = 0;
    std::string failure;
    try {
        RetouchSettingsRec& s = RetouchSettings;
        const int32_t w = DibInfo.biWidth;
        const int32_t h = DibInfo.biHeight;
        int32_t width = w, height = h, res = -1;
        ResizeSetup().View(width, height, s.ResizeAFlg, s.ResizeSFlg, s.ResizeLFlg, res);
        if (res != 0 || (width == w && height == h) || width <= 0 || height <= 0) return;
        Hourglass busy(this);
        fresh = NewPicture24(width, height);
        int32_t r = -1;
        if (fresh) {
            KAVREL(PicIO_DibCls)(fresh, 0xFFFFFF);
            if (!s.ResizeSFlg) {
                // The canvas changes: the picture stays at the top left, white around it, the
                // right and bottom cut off when smaller.
                r = KAVREL(PicIO_DibBlt)(fresh, 0, 0, std::min(w, width), std::min(h, height), CrntDib, 0, 0);
            } else if (!s.ResizeLFlg) {
                r = KAVREL(DibStrech)(fresh, CrntDib);
            } else if (width >= w && height >= h) {
                r = KAVREL(DibStrechLine)(fresh, CrntDib);
            } else if ((width < w && height > h) || (width > w && height < h)) {
                // One side shrinks, the other grows: shrink first, then enlarge bilinearly.
                tmp = NewPicture24(width < w ? width : w, width < w ? h : height);
                r = tmp ? KAVREL(DibStrech)(tmp, CrntDib) : -1;
                if (r == 0) r = KAVREL(DibStrechLine)(fresh, tmp);
                FreeDib(tmp);
            } else {
                r = KAVREL(DibStrech)(fresh, CrntDib);
            }
        }
        // Without its whole content the new picture is no result: a white one never replaces
        // the picture.
        if (r != 0) FreeDib(fresh);
        if (!TakeNewPicture(fresh)) failure = kOutOfMemory;
    } catch (const std::bad_alloc&) {
        failure = kOutOfMemory;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    FreeDib(fresh);
    FreeDib(tmp);
    if (!failure.empty()) platform::MsgBox(failure, platform::vbOKOnly, kRetouchTitle);
}
