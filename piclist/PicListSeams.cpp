// The real and the recording sides of the picture list's seams: the thumbnail queue handed to
// ctlSumCtrl, the queue and edit stand-ins that record their calls, and the name measures (by
// the list's font, and a fixed width for tests).
#include "PicListSeams.h"

#include "ctlSumCtrl.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

// Reservations pass unchanged to the ctlSumCtrl held by reference, or are appended to a list in
// call order. The measures are asked unit by unit while a name is laid out, and the answers are
// summed into prefix widths. So a surrogate pair must give its whole width on one unit and 0 on
// the other.
void SumCtrlQueue::SumnailSet(int32_t FID, int32_t lvl) { queue_.SumnailSet(FID, lvl); }

void SumCtrlQueue::SumnailSetMany(const std::vector<int32_t>& FIDs, int32_t lvl) { queue_.SumnailSetMany(FIDs, lvl); }

void SumCtrlQueue::SumnailReSet(const std::vector<int32_t>& FIDs, int32_t nFID, int32_t lvl)
{
    queue_.SumnailReSet(FIDs, nFID, lvl);
}

void SumCtrlQueue::SumnailClear() { queue_.SumnailClear(); }

void RecordingPicListQueue::SumnailReSet(const std::vector<int32_t>& FIDs, int32_t nFID, int32_t lvl)
{
    // With three FIDs, an nFID of 5 records 3 and -1 records none, so the end iterator below stays
    // inside the vector.
    const size_t n = static_cast<size_t>(std::clamp<int64_t>(nFID, 0, static_cast<int64_t>(FIDs.size())));
    calls.push_back({"SumnailReSet", std::vector<int32_t>(FIDs.begin(), FIDs.begin() + static_cast<std::ptrdiff_t>(n)), lvl});
}

// NaN marks an unmeasured unit because 0 is a possible advance; 0x10000 slots let any char16_t
// index the table unchecked.
FontNameMeasure::FontNameMeasure(const QFont& font)
    : font_(font), bmp_(0x10000, std::numeric_limits<float>::quiet_NaN())
{
}

double FontNameMeasure::Advance(const std::u16string& text, size_t i)
{
    const char16_t u = text[i];
    // A low half without its high half falls through and is measured alone.
    if (u >= 0xDC00 && u <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) return 0;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        const char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
        auto it = other_.find(cp);
        if (it != other_.end()) return it->second;
        const QChar pair[2] = {QChar(u), QChar(text[i + 1])};
        const double a = QFontMetricsF(font_).horizontalAdvance(QString(pair, 2));
        other_.emplace(cp, a);
        return a;
    }
    float& slot = bmp_[u];
    // The first call also returns the float-rounded value, so repeated measurements agree exactly.
    if (std::isnan(slot)) slot = static_cast<float>(QFontMetricsF(font_).horizontalAdvance(QChar(u)));
    return slot;
}

double FixedNameMeasure::Advance(const std::u16string& text, size_t i)
{
    const char16_t u = text[i];
    if (u >= 0xDC00 && u <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF) return 0;
    return width_;
}

int32_t RecordingPicListEditing::Count(const std::string& name) const
{
    return static_cast<int32_t>(std::count(calls.begin(), calls.end(), name));
}
