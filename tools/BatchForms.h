// The parts the batch dialogs build their forms from.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class QAbstractButton;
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

template <typename Array>
std::vector<QAbstractButton*> Buttons(const Array& array)
{
    return std::vector<QAbstractButton*>(array.begin(), array.end());
}

} // namespace batchform
