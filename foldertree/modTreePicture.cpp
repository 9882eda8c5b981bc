// Draws the folder tree's 16 x 16 row and tree-line pictures in code, once each, on the key
// colour. Pure drawing; it touches nothing of the tree.
#include "modTreePicture.h"

#include <QColor>
#include <QPainter>
#include <QPolygon>

#include <map>

namespace {

const QColor kKey(0, 128, 128);
const QColor kOutline(64, 64, 64);
const QColor kFolder(240, 200, 64);
const QColor kFolderDark(184, 136, 24);
const QColor kMetal(192, 192, 192);
const QColor kMetalDark(112, 112, 112);

QImage Blank()
{
    QImage img(kTreePictureSize, kTreePictureSize, QImage::Format_RGB32);
    img.fill(kKey);
    return img;
}

// Antialiasing stays off: a blended edge would be neither the key nor the artwork.
void Folder(QPainter& p, bool open)
{
    auto pt = [](int x, int y) { return QPoint(x, y); };
    p.setPen(kOutline);
    p.setBrush(kFolderDark);
    p.drawPolygon(QPolygon({pt(1, 3), pt(6, 3), pt(7, 5), pt(14, 5), pt(14, 13), pt(1, 13)}));
    p.setBrush(kFolder);
    if (open)
        p.drawPolygon(QPolygon({pt(3, 7), pt(15, 7), pt(13, 13), pt(1, 13)}));
    else
        p.drawRect(QRect(pt(1, 6), pt(14, 13)));
}

void DriveBox(QPainter& p)
{
    p.setPen(kOutline);
    p.setBrush(kMetal);
    p.drawRect(1, 6, 13, 6);
    p.setPen(kMetalDark);
    p.drawLine(2, 11, 13, 11);
}

QImage MakeIcon(int32_t no)
{
    QImage img = Blank();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (no) {
    case 0:
    case 1:
        Folder(p, no == 1);
        break;
    case 2: // CD-ROM drive: the box with a disc above it
        DriveBox(p);
        p.setPen(kOutline);
        p.setBrush(QColor(224, 224, 255));
        p.drawEllipse(4, 0, 8, 8);
        p.setBrush(kMetalDark);
        p.drawEllipse(7, 3, 2, 2);
        break;
    case 4: // removable drive: the box with a slot
        DriveBox(p);
        p.setPen(Qt::black);
        p.drawLine(4, 8, 11, 8);
        break;
    case 6: // network drive: the box on a cable
        DriveBox(p);
        p.setPen(Qt::black);
        p.drawLine(7, 12, 7, 15);
        p.drawLine(2, 15, 13, 15);
        p.fillRect(11, 8, 2, 2, QColor(0, 200, 0));
        break;
    case 8: // fixed disk: the box with its lamp
        DriveBox(p);
        p.fillRect(11, 8, 2, 2, QColor(0, 200, 0));
        break;
    case 10:
    case 11: // the small folder mark in the lower right corner
        p.setPen(kOutline);
        p.setBrush(kFolder);
        if (no == 11)
            p.drawPolygon(QPolygon({QPoint(9, 10), QPoint(15, 10), QPoint(14, 15), QPoint(8, 15)}));
        else
            p.drawRect(8, 10, 7, 5);
        break;
    case 12:
    case 13: // computer: a monitor on its stand, lit when expanded
        p.setPen(kOutline);
        p.setBrush(kMetal);
        p.drawRect(1, 1, 13, 10);
        p.fillRect(3, 3, 10, 7, no == 13 ? QColor(64, 160, 255) : QColor(0, 0, 128));
        p.drawRect(5, 12, 5, 1);
        p.drawLine(3, 14, 12, 14);
        break;
    case 14:
    case 15: // search results: a magnifier, its lens filled when expanded
        p.setPen(QPen(kOutline, 2));
        p.drawLine(10, 10, 14, 14);
        p.setPen(kOutline);
        p.setBrush(no == 15 ? QColor(160, 224, 255) : QColor(255, 255, 255));
        p.drawEllipse(1, 1, 10, 10);
        break;
    case 16:
    case 17: // recycle bin, with paper in it when it holds items
        p.setPen(kOutline);
        p.setBrush(kMetal);
        p.drawPolygon(QPolygon({QPoint(2, 4), QPoint(13, 4), QPoint(12, 15), QPoint(3, 15)}));
        p.drawLine(1, 3, 14, 3);
        p.drawLine(5, 6, 5, 13);
        p.drawLine(10, 6, 10, 13);
        if (no == 17) {
            p.setBrush(QColor(255, 255, 255));
            p.drawPolygon(QPolygon({QPoint(4, 0), QPoint(11, 1), QPoint(10, 4), QPoint(5, 4)}));
        }
        break;
    default:
        if (no >= 100 && no <= 113) { // albums: a book, opened when expanded
            static const QColor colors[7] = {QColor(0, 160, 0),   QColor(32, 64, 224),  QColor(208, 0, 0),
                                             QColor(232, 208, 0), QColor(240, 128, 192), QColor(248, 248, 248),
                                             QColor(24, 24, 24)};
            const QColor c = colors[(no - 100) / 2];
            p.setPen(kOutline);
            p.setBrush(c);
            if ((no - 100) % 2 == 0) {
                p.drawRect(2, 1, 11, 14);
                p.setPen(QColor(255, 255, 255));
                p.drawLine(4, 2, 4, 14);
            } else {
                p.drawPolygon(QPolygon({QPoint(0, 3), QPoint(7, 4), QPoint(7, 14), QPoint(0, 13)}));
                p.drawPolygon(QPolygon({QPoint(8, 4), QPoint(15, 3), QPoint(15, 13), QPoint(8, 14)}));
                p.setPen(QColor(255, 255, 255));
                p.drawLine(2, 7, 5, 7);
                p.drawLine(10, 7, 13, 7);
            }
        } else {
            p.end();
            return QImage();
        }
    }
    p.end();
    return img;
}

// Dotted grey lines through the middle of the cell; the 9 x 9 box spans 4..12.
QImage MakeLine(int32_t q)
{
    QImage img = Blank();
    if (q == 5) return img;
    const QRgb grey = qRgb(128, 128, 128);
    auto dot = [&](int x, int y) {
        if (((x + y) & 1) == 0) img.setPixel(x, y, grey);
    };
    const bool last = q == 2 || q == 3 || q == 7;
    const bool box = q <= 3;
    for (int y = 0; y <= (last ? 8 : 15); ++y) dot(8, y);
    if (q != 4)
        for (int x = 8; x < 16; ++x) dot(x, 8);
    if (box) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(128, 128, 128));
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(4, 4, 8, 8);
        p.setPen(Qt::black);
        p.drawLine(6, 8, 10, 8);
        if (q == 0 || q == 2) p.drawLine(8, 6, 8, 10);
    }
    return img;
}

} // namespace

const QImage& TreeIcon(int32_t no)
{
    static std::map<int32_t, QImage> cache;
    auto it = cache.find(no);
    if (it == cache.end()) it = cache.emplace(no, MakeIcon(no)).first;
    return it->second;
}

const QImage& TreeLineOrg(int32_t q)
{
    static QImage lines[8];
    static bool made = false;
    if (!made) {
        for (int32_t i = 0; i < 8; ++i) lines[i] = MakeLine(i);
        made = true;
    }
    static const QImage none;
    return q >= 0 && q < 8 ? lines[q] : none;
}
