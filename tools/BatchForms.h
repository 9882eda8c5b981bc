// The parts the batch dialogs build their forms from.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QAbstractButton;
class QAbstractSlider;
class QButtonGroup;
class QLabel;
class QRadioButton;
class QWidget;

namespace batchform {

// An option button of a group, its id the index within the group.
QRadioButton* Option(const char* caption, const QString& name, QButtonGroup* group, int id, QWidget* parent);
// A label whose access key moves the focus to its buddy.
QLabel* Label(const char* caption, QWidget* buddy, QWidget* parent);
// A box drawn in the button face (read-only or disabled) or in the window background.
void ButtonFace(QWidget* w, bool face);
// "1,234 個のファイル".
QString FileCountText(int32_t n);

// The JPEG qualities of the presets 低画質, 標準 and 高画質, in their buttons' order.
inline constexpr std::array<int32_t, 3> kJpegQualityPresets{60, 80, 95};
// Shows a JPEG quality on a dialog's preset buttons (the one of that value checked, none for a
// value between them), its slider (without a signal) and its label ("80 ％").
void ShowJpegQuality(int32_t q, const std::array<QRadioButton*, 3>& presets, QAbstractSlider* slider, QLabel* label);

template <typename Array>
std::vector<QAbstractButton*> Buttons(const Array& array)
{
    return std::vector<QAbstractButton*>(array.begin(), array.end());
}

} // namespace batchform
