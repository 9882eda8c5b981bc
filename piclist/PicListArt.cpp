// Draws the picture list's built-in pictures in code: the placeholder sheets, the marks and the
// hover pointers. Pure drawing; it touches nothing of the list.
#include "PicListArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QColor Key() { return QColor(0x00, 0x80, 0x80); }

// The sheet of paper both placeholders share: a white page with a folded corner.
QImage Sheet()
{
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(Key());
    QPainter p(&img);
    QPolygon page;
    page << QPoint(12, 4) << QPoint(42, 4) << QPoint(52, 14) << QPoint(52, 59) << QPoint(12, 59);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    QPolygon fold;
    fold << QPoint(42, 4) << QPoint(42, 14) << QPoint(52, 14);
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawPolygon(fold);
    return img;
}

} // namespace

QImage PicListIcon(int32_t index)
{
    QImage img = Sheet();
    QPainter p(&img);
    if (index == 0) {
        // A drawn line and the pen drawing it.
        p.setPen(QPen(QColor(0x30, 0x60, 0xC0), 2));
        p.drawLine(18, 46, 34, 38);
        p.setPen(QColor(0x20, 0x20, 0x20));
        p.setBrush(QColor(0xE0, 0xB0, 0x30));
        QPolygon pen;
        pen << QPoint(34, 38) << QPoint(50, 22) << QPoint(54, 26) << QPoint(38, 42);
        p.drawPolygon(pen);
        p.setBrush(QColor(0x20, 0x20, 0x20));
        QPolygon tip;
        tip << QPoint(34, 38) << QPoint(38, 42) << QPoint(33, 43);
        p.drawPolygon(tip);
    } else {
        // A red question mark in the middle of the page.
        QFont f;
        f.setPixelSize(30);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0xD0, 0x10, 0x10));
        p.drawText(QRect(12, 12, 40, 44), Qt::AlignCenter, QStringLiteral("?"));
    }
    return img;
}

QImage PicListMark(int32_t index)
{
    static const int w[5] = {12, 7, 10, 4, 16};
    static const int h[5] = {11, 15, 7, 24, 8};
    if (index < 0 || index > 4) return {};
    QImage img(w[index], h[index], QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    switch (index) {
    case 0: // a small note sheet with lines
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(QColor(0xFF, 0xFF, 0xC0));
        p.drawRect(0, 0, 11, 10);
        p.setPen(QColor(0x40, 0x60, 0xC0));
        for (int y = 3; y <= 7; y += 2) p.drawLine(2, y, 9, y);
        break;
    case 1: { // a yellow tag with its hole
        p.setPen(QColor(0x80, 0x60, 0x00));
        p.setBrush(QColor(0xF8, 0xD0, 0x20));
        QPolygon tag;
        tag << QPoint(3, 0) << QPoint(6, 3) << QPoint(6, 14) << QPoint(0, 14) << QPoint(0, 3);
        p.drawPolygon(tag);
        p.setPen(Qt::white);
        p.drawPoint(3, 4);
        break;
    }
    case 2: // two short green bars
        p.fillRect(0, 1, 10, 2, QColor(0x20, 0xA0, 0x40));
        p.fillRect(0, 4, 10, 2, QColor(0x20, 0xA0, 0x40));
        break;
    case 3: // one tall green bar
        p.fillRect(1, 0, 2, 24, QColor(0x20, 0xA0, 0x40));
        break;
    case 4: // a small grey label
        p.setPen(QColor(0x50, 0x50, 0x50));
        p.setBrush(QColor(0xC8, 0xC8, 0xC8));
        p.drawRect(0, 0, 15, 7);
        p.setPen(QColor(0x30, 0x30, 0x30));
        p.drawLine(3, 3, 12, 3);
        p.drawLine(3, 5, 9, 5);
        break;
    }
    return img;
}

QCursor PicListMouse(int32_t mt)
{
    // The arrow with the mark of the area below its tip.
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QPolygon arrow;
    arrow << QPoint(0, 0) << QPoint(0, 15) << QPoint(4, 11) << QPoint(7, 17) << QPoint(9, 16) << QPoint(6, 10)
          << QPoint(11, 10);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    const QImage mark = PicListMark(mt == 1 ? 0 : mt == 2 ? 1 : 4);
    if (!mark.isNull()) p.drawImage(14, 14, mark);
    p.end();
    return QCursor(QPixmap::fromImage(img), 0, 0);
}
