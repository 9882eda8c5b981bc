// The scroll bar of the forms: a disabled bar shows its arrows and an empty track, never a
// thumb, whatever range and value it was left with. Qt's own bar keeps drawing its thumb when
// disabled (one filling the whole track when the range is empty), which tells the user there
// is more to see where there is nothing.
#pragma once

#include <QScrollBar>

namespace kvform {

class ScrollBar : public QScrollBar {
public:
    explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kvform
