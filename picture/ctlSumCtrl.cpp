#include "ctlSumCtrl.h"

#include "SumnailSeams.h"

#include <algorithm>

void ctlSumCtrl::Level::Clear()
{
    ids.clear();
    ids.shrink_to_fit();
    head = 0;
    present.clear();
}

void ctlSumCtrl::Level::Append(int32_t FID)
{
    ids.push_back(FID);
    ++present[FID];
}

ctlSumCtrl::ctlSumCtrl(QObject* parent) : QObject(parent)
{
    UserControl_Initialize();
    connect(&timBackGround, &QTimer::timeout, this, [this] { timBackGround_Timer(); });
}

void ctlSumCtrl::UserControl_Initialize()
{
    timBackGround.setInterval(10);
    for (Level& l : levels_) l.Clear();
}

void ctlSumCtrl::SumnailClear()
{
    for (Level& l : levels_) l.Clear();
    SumnailCatalogue().SetYoyakuCount(0);
}

void ctlSumCtrl::SumnailSet(int32_t FID, int32_t lvl)
{
    if (lvl < 0 || lvl > 2) return;
    Level& l = levels_[lvl];
    if (l.present.count(FID) != 0) return;
    timBackGround.start();
    l.Append(FID);
}

void ctlSumCtrl::SumnailReSet(const std::vector<int32_t>& FIDs, int32_t nFID, int32_t lvl)
{
    if (lvl < 0 || lvl > 2) return;
    Level& l = levels_[lvl];
    l.Clear();
    const int32_t n = std::clamp<int64_t>(nFID, 0, static_cast<int64_t>(FIDs.size()));
    l.ids.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) l.Append(FIDs[static_cast<size_t>(i)]);
    timBackGround.start();
}

int32_t ctlSumCtrl::Waiting(int32_t lvl) const
{
    if (lvl < 0 || lvl > 2) return 0;
    const Level& l = levels_[lvl];
    return lvl == 2 ? l.Count() : l.Count() - l.head;
}

int32_t ctlSumCtrl::ReservedCount() const { return std::max({Waiting(0), Waiting(1), Waiting(2)}); }

void ctlSumCtrl::timBackGround_Timer()
{
    if (SumnailCatalogue().BusyFlg()) return;
    IMainWindowStatus& win = MainWindowStatus();
    win.SetMousePointer(vbArrowHourglass);
    if (Waiting(2) > 0) YoyakuTakeLast();
    else if (Waiting(1) > 0) YoyakuTakeFirst(1);
    else if (Waiting(0) > 0) YoyakuTakeFirst(0);
    if (Waiting(0) + Waiting(1) + Waiting(2) == 0) {
        timBackGround.stop();
        win.SetMousePointer(vbDefault);
        YoyakuCaption("");
    }
}

void ctlSumCtrl::YoyakuTakeLast()
{
    Level& l = levels_[2];
    const int32_t FID = l.ids.back();
    YoyakuCaption(SumnailCatalogue().FL_GetPath(FID));
    l.ids.pop_back();
    if (--l.present[FID] == 0) l.present.erase(FID);
    Serve(FID, 2);
}

void ctlSumCtrl::YoyakuTakeFirst(int32_t lvl)
{
    Level& l = levels_[lvl];
    const int32_t FID = l.ids[static_cast<size_t>(l.head)];
    YoyakuCaption(SumnailCatalogue().FL_GetPath(FID));
    if (++l.head >= l.Count()) l.Clear();
    Serve(FID, lvl);
}

void ctlSumCtrl::Serve(int32_t FID, int32_t lvl)
{
    ISumnailCatalogue& cat = SumnailCatalogue();
    int32_t state = cat.FL_GetPmd(FID);
    if (state < 0) state = cat.FL_PicAnalize(FID);
    if (lvl >= 1) YoyakuDrop(FID);
    int32_t fid = FID;
    emit SumnailGet(fid, state);
}

void ctlSumCtrl::YoyakuDrop(int32_t FID)
{
    Level& l = levels_[0];
    if (l.present.count(FID) == 0) return;
    const auto it = std::find(l.ids.begin(), l.ids.end(), FID);
    if (it == l.ids.end()) return;
    const int32_t i = static_cast<int32_t>(it - l.ids.begin());
    if (i < l.head) --l.head;
    l.ids.erase(it);
    if (--l.present[FID] == 0) l.present.erase(FID);
    if (l.head >= l.Count()) l.Clear();
}

void ctlSumCtrl::YoyakuCaption(const std::string& text)
{
    const int32_t n = ReservedCount();
    IMainWindowStatus& win = MainWindowStatus();
    if (n >= 1) {
        win.SetCaption("Kavrel  予約数：" + std::to_string(n) + "件 － " + text);
        win.SetFileCancelEnabled(true);
    } else {
        win.SetCaption("Kavrel");
        win.SetFileCancelEnabled(false);
    }
    win.Refresh();
    SumnailCatalogue().SetYoyakuCount(n);
}
