#include "MainWinArt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kInk(40, 40, 40);

// A page with a folded corner, the base of several pictures.
void Page(QPainter& p, const QColor& fill = Qt::white)
{
    const QPointF page[] = {{2.5, 1.5}, {9.5, 1.5}, {12.5, 4.5}, {12.5, 14.5}, {2.5, 14.5}};
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    p.drawPolygon(page, 5);
}

void Lines(QPainter& p, int from, int to, int left = 4, int right = 11)
{
    p.setPen(QPen(QColor(90, 90, 160), 1));
    for (int y = from; y <= to; y += 2) p.drawLine(left, y, right, y);
}

// A magnifying glass at the lower right.
void Glass(QPainter& p, const QColor& lens)
{
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(lens);
    p.drawEllipse(QRectF(6.5, 5.5, 6, 6));
    p.setPen(QPen(QColor(120, 70, 20), 2.5));
    p.drawLine(QPointF(12, 11), QPointF(14.5, 13.5));
}

// A key lying across the picture.
void Key(QPainter& p, const QColor& metal)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(metal);
    p.drawEllipse(QRectF(1.5, 4.5, 6, 6));
    p.drawRect(QRectF(7, 6.5, 7, 2));
    p.drawRect(QRectF(11, 8.5, 1.5, 2.5));
    p.drawRect(QRectF(13, 8.5, 1.5, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(3.5, 6.5, 2, 2));
}

void Gear(QPainter& p, QPointF c, double r, const QColor& fill)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    QPainterPath teeth;
    for (int i = 0; i < 8; ++i) {
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(i * 45.0);
        teeth.addPolygon(t.map(QPolygonF(QRectF(-1.2, -r - 1.8, 2.4, 3))));
    }
    teeth.addEllipse(c, r, r);
    p.drawPath(teeth.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(c, r / 2.5, r / 2.5);
}

void Text(QPainter& p, const QRectF& box, const QString& text, const QColor& colour, int pixels, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

QImage ButtonPicture(int32_t index)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (index) {
    case 0: // stop the reservations: a red stop sign with a bar
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(210, 30, 30));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 7, 8, 2.5));
        break;
    case 1: // delete: a red cross
        p.setPen(QPen(QColor(200, 20, 20), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case 2: // keyword editing: a key
        Key(p, QColor(230, 190, 40));
        break;
    case 3: // memo editing: a yellow note with lines and a pencil
        Page(p, QColor(255, 250, 190));
        Lines(p, 5, 12, 4, 10);
        p.setPen(QPen(QColor(200, 120, 30), 2.5));
        p.drawLine(QPointF(14, 6), QPointF(8.5, 13));
        break;
    case 4: // properties: a page with an i
        Page(p);
        Text(p, QRectF(2, 3, 11, 12), QStringLiteral("i"), QColor(20, 60, 180), 10);
        break;
    case 5: // file search: a page and a glass
        Page(p);
        Lines(p, 5, 9, 4, 8);
        Glass(p, QColor(190, 230, 255, 200));
        break;
    case 6: // keyword search: a key and a glass
        Key(p, QColor(230, 190, 40));
        Glass(p, QColor(190, 230, 255, 200));
        break;
    case 7: // picture search: a landscape and a glass
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(120, 190, 250));
        p.drawRect(QRectF(1.5, 2.5, 10, 9));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 160, 60));
        p.drawPolygon(QPolygonF({QPointF(2, 11), QPointF(6, 6), QPointF(11, 11)}));
        Glass(p, QColor(255, 255, 255, 150));
        break;
    case 8: // batch rename: two names with an arrow
        Text(p, QRectF(0, 0, 9, 9), QStringLiteral("a"), QColor(20, 60, 180), 9);
        Text(p, QRectF(7, 7, 9, 9), QStringLiteral("b"), QColor(180, 40, 40), 9);
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(5, 11), QPointF(8, 11));
        p.drawLine(QPointF(7, 10), QPointF(8, 11));
        break;
    case 9: // batch conversion: two pictures and a turning arrow
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(250, 200, 120));
        p.drawRect(QRectF(0.5, 0.5, 8, 7));
        p.setBrush(QColor(140, 200, 250));
        p.drawRect(QRectF(7.5, 8.5, 8, 7));
        p.setPen(QPen(QColor(30, 140, 30), 1.5));
        p.drawArc(QRectF(6, 1, 8, 8), 0, 90 * 16);
        p.drawLine(QPointF(14, 5), QPointF(12, 3.5));
        break;
    case 10: // HTML album: angle brackets on a page
        Page(p);
        Text(p, QRectF(1, 3, 13, 12), QStringLiteral("<>"), QColor(200, 90, 20), 8);
        break;
    case 11: // print: a printer with a sheet
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(170, 170, 180));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    case 12: // keyword set-up: a key and a gear
        Key(p, QColor(230, 190, 40));
        Gear(p, QPointF(11.5, 11.5), 2.6, QColor(170, 170, 190));
        break;
    case 13: // programs: a window
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(QColor(40, 90, 200));
        p.drawRect(QRectF(1.5, 2.5, 13, 3));
        break;
    case 14: // file types: three stacked pages
        p.translate(2, -1);
        Page(p, QColor(230, 230, 230));
        p.translate(-1, 1);
        Page(p, QColor(245, 245, 245));
        p.translate(-1, 1);
        Page(p);
        Lines(p, 7, 11, 4, 10);
        break;
    case 15: // options: a gear
        Gear(p, QPointF(8, 8), 4.5, QColor(150, 160, 190));
        break;
    case 16: // help: a question mark in a blue circle
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 100, 210));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        Text(p, QRectF(1, 1, 14, 14), QStringLiteral("?"), Qt::white, 11);
        break;
    default:
        break;
    }
    return img;
}

QImage LogoPicture()
{
    QImage img(100, 24, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 100, 0);
    g.setColorAt(0, QColor(20, 50, 120));
    g.setColorAt(1, QColor(90, 150, 220));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Three overlapping frames: the pictures the program keeps.
    const QColor frames[] = {QColor(250, 200, 60), QColor(240, 120, 80), QColor(255, 255, 255)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(frames[i], 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4.5 + i * 3, 4.5 + i * 2, 10, 10));
    }
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(15);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(24, 0, 74, 24), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Kavrel"));
    return img;
}
