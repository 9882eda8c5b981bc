/*
 * Asks a yes/no question beside a picture that the code paints itself from a few shapes. The
 * constructor renders the six pictures once through IconPicture and keeps them in hidden labels.
 * View stores its arguments, lets Form_Load put the texts and the chosen picture into the
 * controls, and blocks in exec(). The answer travels in m_result: View sets it to -1 and
 * cmdYes_Click alone raises it to 1, so closing the dialog in another way counts as No.
 */
#include "fomMsgbox.h"

#include "FormCommon.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// ---- the pictures, drawn in a 32 by 32 box ----

const QColor kOutline(0x40, 0x40, 0x48);

// The page outline cuts off its top right corner by 30 % of the width, and the corner triangle
// then fills part of that cut in grey as the fold.
void Sheet(QPainter& p, const QRectF& r)
{
    const qreal fold = r.width() * 0.3;
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    // The turned-down corner.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(0xD8, 0xD8, 0xE0));
    p.drawPath(corner);
    // Lines of text.
    p.setPen(QPen(QColor(0x90, 0x98, 0xA8), 1));
    const qreal left = r.left() + 2.5, right = r.right() - 2.5;
    // The lines start 3 below the fold and stop short of the bottom edge. A sheet 13 wide and 16
    // high at top 0 has a fold of 3.9, so they fall at 6.9, 9.9 and 12.9.
    for (qreal y = r.top() + fold + 3; y < r.bottom() - 1.5; y += 3)
        p.drawLine(QPointF(left, y), QPointF(right, y));
}

// The tab takes 22 % of the height and 40 % of the width, then slopes down to the back's upper
// edge, so the folder keeps its shape in the different sizes IconPicture asks for.
void Folder(QPainter& p, const QRectF& r)
{
    const qreal tabH = r.height() * 0.22;
    QPainterPath back;
    back.moveTo(r.left(), r.top() + tabH);
    back.lineTo(r.left() + 1, r.top());
    back.lineTo(r.left() + r.width() * 0.4, r.top());
    back.lineTo(r.left() + r.width() * 0.4 + tabH, r.top() + tabH);
    back.lineTo(r.right(), r.top() + tabH);
    back.lineTo(r.right(), r.bottom());
    back.lineTo(r.left(), r.bottom());
    back.closeSubpath();
    p.setPen(QPen(QColor(0x9A, 0x6A, 0x00), 1));
    p.setBrush(QColor(0xE8, 0xB0, 0x20));
    p.drawPath(back);
    // The front flap, lighter, leaning back a little.
    QPainterPath front;
    // The flap starts two tab heights down and is painted over the back, which leaves a darker
    // strip of the back visible above it.
    front.moveTo(r.left(), r.bottom());
    front.lineTo(r.left() + 2, r.top() + tabH * 2);
    front.lineTo(r.right() + 0.0, r.top() + tabH * 2);
    front.lineTo(r.right(), r.bottom());
    front.closeSubpath();
    p.setBrush(QColor(0xFF, 0xD8, 0x4A));
    p.drawPath(front);
}

// An open bin seen from the front: a rim and a body narrowing to the bottom, with ribs.
void Bin(QPainter& p, const QRectF& r)
{
    const qreal rimH = 4;
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(0x8C, 0xA0, 0xB8));
    g.setColorAt(0.45, QColor(0xDC, 0xE6, 0xF0));
    g.setColorAt(1, QColor(0x78, 0x8C, 0xA4));
    QPainterPath body;
    const qreal inset = r.width() * 0.12;
    body.moveTo(r.left() + 1, r.top() + rimH);
    body.lineTo(r.right() - 1, r.top() + rimH);
    body.lineTo(r.right() - inset, r.bottom());
    body.lineTo(r.left() + inset, r.bottom());
    body.closeSubpath();
    p.setPen(QPen(QColor(0x38, 0x48, 0x5C), 1));
    p.setBrush(g);
    p.drawPath(body);
    p.setPen(QPen(QColor(0x50, 0x64, 0x7C), 1));
    const qreal bodyTop = r.top() + rimH + 2, bodyBottom = r.bottom() - 2;
    for (int i = 1; i <= 3; ++i) {
        // Each rib joins the same fraction of the wide top and the narrow bottom, so it leans with
        // the sides. In a bin 23 wide at left 4, the first rib (t = 0.25) runs from x = 10.25 to
        // about 11.13.
        const qreal t = i / 4.0;
        const qreal xTop = r.left() + 1 + (r.width() - 2) * t;
        const qreal xBottom = r.left() + inset + (r.width() - 2 * inset) * t;
        p.drawLine(QPointF(xTop, bodyTop), QPointF(xBottom, bodyBottom));
    }
    p.setPen(QPen(QColor(0x38, 0x48, 0x5C), 1));
    p.setBrush(QColor(0xB4, 0xC4, 0xD4));
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width(), rimH), 1.5, 1.5);
}

// A red disc with a white exclamation mark.
void Alert(QPainter& p, const QPointF& c, qreal radius)
{
    p.setPen(QPen(QColor(0x80, 0x10, 0x10), 1));
    // The gradient's centre sits up and to the left of the disc's, which makes the disc look lit
    // from there.
    QRadialGradient g(c - QPointF(radius / 3, radius / 3), radius * 1.4);
    g.setColorAt(0, QColor(0xF0, 0x50, 0x40));
    g.setColorAt(1, QColor(0xB8, 0x18, 0x18));
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The mark scales with the disc: radius 7.5 gives a bar 2.7 wide from 4.65 above the centre to
    // 1.35 below it, and a dot centred 3.6 below.
    const qreal w = radius * 0.36;
    p.drawRoundedRect(QRectF(c.x() - w / 2, c.y() - radius * 0.62, w, radius * 0.8), w / 2, w / 2);
    p.drawEllipse(QPointF(c.x(), c.y() + radius * 0.48), w * 0.6, w * 0.6);
}

} // namespace

QImage fomMsgbox::IconPicture(int32_t ico)
{
    if (ico < 0 || ico > 5) return {};
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Half-pixel offsets put the one-pixel outlines on whole pixels.
    p.translate(0.5, 0.5);
    // Shapes painted later cover earlier ones, so the order within a case matters. In case 0 the
    // sheet reaches down to 16 and the bin starts at 11, so the paper seems to stick out of the
    // bin.
    switch (ico) {
    case 0:
        Sheet(p, QRectF(9, 0, 13, 16));
        Bin(p, QRectF(4, 11, 23, 20));
        break;
    case 1:
        Folder(p, QRectF(6, 1, 19, 15));
        Bin(p, QRectF(4, 11, 23, 20));
        break;
    case 2:
        Sheet(p, QRectF(15, 0, 12, 15));
        Folder(p, QRectF(3, 3, 17, 13));
        Bin(p, QRectF(4, 11, 23, 20));
        break;
    case 3:
        Sheet(p, QRectF(4, 0, 19, 27));
        Alert(p, QPointF(22, 22), 7.5);
        break;
    case 4:
        Folder(p, QRectF(0, 4, 27, 21));
        Alert(p, QPointF(22, 22), 7.5);
        break;
    case 5:
        Sheet(p, QRectF(12, 0, 16, 21));
        Folder(p, QRectF(0, 8, 24, 18));
        Alert(p, QPointF(22, 22), 7.5);
        break;
    }
    // Painting has to be finished before the image is converted and handed on.
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

fomMsgbox::fomMsgbox(QWidget* parent) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomMsgbox"));

    // These labels are in no layout and stay hidden; they only store the pixmaps, from which
    // Form_Load copies one into picIcon.
    for (int i = 0; i < 6; ++i) {
        auto* pic = new QLabel(this);
        pic->setObjectName(QStringLiteral("picIconList_%1").arg(i));
        pic->setPixmap(QPixmap::fromImage(IconPicture(i)));
        pic->setFixedSize(32, 32);
        pic->hide();
        picIconList[static_cast<size_t>(i)] = pic;
    }
    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setFixedSize(32, 32);
    lblMessage = kvform::MessageLabel(QStringLiteral("lblMessage"), this);
    lblMessage->setMinimumWidth(280);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    cmdYes = kvform::DialogButton(QString::fromUtf8("はい(&Y)"), QStringLiteral("cmdYes"), this);
    cmdNo = kvform::DialogButton(QString::fromUtf8("いいえ(&N)"), QStringLiteral("cmdNo"), this);
    // "いいえ" is both the default and the cancel button: Enter and Esc answer No.
    cmdNo->setDefault(true);
    connect(cmdYes, &QPushButton::clicked, this, [this] { cmdYes_Click(); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { reject(); });

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(picIcon, 0, Qt::AlignTop);
    top->addWidget(lblMessage, 1);
    auto* buttons = kvform::ButtonRow({cmdYes, cmdNo});
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(14, 14, 14, 12);
    all->setSpacing(14);
    all->addLayout(top);
    all->addLayout(buttons);
    // The layout holds the dialog at its preferred size, so the window follows the length of the
    // message and the user cannot resize it.
    all->setSizeConstraint(QLayout::SetFixedSize);
}

int32_t fomMsgbox::View(int32_t ico, std::string_view tt, std::string_view mes)
{
    m_ico = ico;
    m_tt = tt;
    m_mes = mes;
    m_result = -1;
    Form_Load();
    exec();
    return m_result;
}

void fomMsgbox::Form_Load()
{
    setWindowTitle(Q(m_tt));
    lblMessage->setText(Q(m_mes));
    // No picture for a number outside the list.
    if (m_ico >= 0 && m_ico < 6) picIcon->setPixmap(picIconList[static_cast<size_t>(m_ico)]->pixmap());
    else picIcon->clear();
    // The same dialog can be shown again, and the focus might still be on the other button from
    // the previous question.
    cmdNo->setFocus();
}

void fomMsgbox::cmdYes_Click()
{
    m_result = 1;
    accept();
}

void fomMsgbox::keyPressEvent(QKeyEvent* e)
{
    // As in the system's dialogs, a button's access letter alone presses it while the focus
    // is on a button.
    if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        // click() takes the same route as the mouse, through the connected handlers. With Shift,
        // Ctrl or Alt held the key goes to QDialog instead.
        if (e->key() == Qt::Key_Y) {
            cmdYes->click();
            return;
        }
        if (e->key() == Qt::Key_N) {
            cmdNo->click();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

void fomMsgbox::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Centred on the screen, whatever the owner.
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        // The frame rectangle includes the title bar, and move() also places the frame's corner,
        // so the whole window is centred. A 400 by 200 frame in an available area of 1920 by 1040
        // at the origin lands at (760, 420).
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}
