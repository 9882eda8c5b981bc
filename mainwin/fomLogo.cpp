#include "fomLogo.h"

#include "SystemServices.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kLogoWidth = 380;
constexpr int kLogoHeight = 120;

} // namespace

QImage SplashPicture()
{
    QImage img(kLogoWidth, kLogoHeight, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, kLogoWidth, kLogoHeight);
    g.setColorAt(0, QColor(16, 40, 104));
    g.setColorAt(1, QColor(86, 146, 218));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Three pictures fanned out, the collection the program keeps.
    const QColor frames[] = {QColor(250, 200, 60), QColor(240, 120, 80), QColor(255, 255, 255)};
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(52 + i * 10, 60);
        p.rotate(-14 + i * 14);
        p.setPen(QPen(frames[i], 2.0));
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(QRectF(-26, -20, 52, 40), 3, 3);
        p.restore();
    }
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(44);
    title.setBold(true);
    title.setItalic(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(112, 18, 260, 56), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Kavrel"));
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(12);
    p.setFont(small);
    p.setPen(QColor(220, 232, 250));
    p.drawText(QRectF(116, 70, 250, 18), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Image Manager"));
    return img;
}

fomLogo::fomLogo(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    // Brought to the front when shown, not kept there: the start-up's questions show over it.
    setObjectName(QStringLiteral("fomLogo"));
    // Closing the splash before the main window shows must not end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(SplashPicture())));
    setPalette(pal);
    lblInfo = new QLabel(this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setTextFormat(Qt::PlainText);
    lblInfo->setGeometry(116, 94, 256, 18);
    QPalette lp = lblInfo->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    lblInfo->setPalette(lp);
}

void fomLogo::Form_Load()
{
    // A window without a frame: its client area is the picture's size.
    setFixedSize(kLogoWidth, kLogoHeight);
    const platform::ScreenFacts screen = platform::Screen();
    move((screen.width - kLogoWidth) / 2, (screen.height - kLogoHeight) / 2);
    loaded_ = true;
}

void fomLogo::View(const std::string& msg)
{
    info_ = msg;
    shown_.push_back(msg);
    if (!loaded_) Form_Load();
    lblInfo->setText(QString::fromStdString(msg));
    if (!isVisible()) {
        show();
        raise();
    }
    repaint();
    // The start-up runs without the message loop: what was painted goes to the screen now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void fomLogo::UnView()
{
    if (isVisible()) close();
}
