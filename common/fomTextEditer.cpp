#include "fomTextEditer.h"

#include "FormCommon.h"
#include "FormSettingsLink.h"
#include "SystemServices.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int32_t kTwips = kvform::kTwipsPerPixel;

// The box shows line breaks as LF; the program's texts carry CR LF.
QString ToBox(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

std::string FromBox(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s.toStdString();
}

// Whether any part of the rectangle lies on a screen.
bool OnAScreen(const QRect& r)
{
    for (const QScreen* s : QGuiApplication::screens())
        if (s->geometry().intersects(r)) return true;
    return false;
}

QPushButton* Button(QWidget* parent, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->resize(kvform::Px(1215), kvform::Px(375));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

fomTextEditer::fomTextEditer(QWidget* owner) : QDialog(owner)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setFont(kvform::GothicFont(9));
    setSizeGripEnabled(false);

    txtText = new QPlainTextEdit(this);
    txtText->setFont(kvform::GothicFont(9));
    txtText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtText->setTabChangesFocus(true);
    txtText->installEventFilter(this);
    txtText->setGeometry(0, 0, 320, 200);
    cmdClear = Button(this, "クリア");
    cmdOK = Button(this, "OK");
    cmdCancel = Button(this, "ｷｬﾝｾﾙ");
    const int bw = cmdOK->width();
    cmdClear->move(320 / 4 - bw / 2, 210);
    cmdOK->move(2 * 320 / 4 - bw / 2, 210);
    cmdCancel->move(3 * 320 / 4 - bw / 2, 210);

    connect(txtText, &QPlainTextEdit::textChanged, this, [this] { modified_ = true; });
    connect(cmdClear, &QPushButton::clicked, this, [this] { txtText->clear(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        text_ = FromBox(txtText->toPlainText());
        modified_ = false;
        result_ = 0;
        close();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        modified_ = false;
        close();
    });
}

int32_t fomTextEditer::Edit(std::string& Txt, const std::string& Title)
{
    result_ = -1;
    text_ = Txt;
    caption_ = Title.empty() ? std::string("メモの編集") : "メモの編集 - " + Title;
    Form_Load();
    exec();
    if (result_ >= 0) Txt = text_;
    return result_;
}

void fomTextEditer::Form_Load()
{
    FormPlacement p = FormSettings().TextWin();
    QRect r(p.Left / kTwips, p.Top / kTwips, p.Width / kTwips, p.Height / kTwips);
    // Never placed, a size too small to show, or a place wholly off the screens (a monitor that
    // is gone): the first-use placement.
    if (p.Width < 0 || r.width() <= 0 || r.height() <= 0 || !OnAScreen(r)) {
        const platform::ScreenFacts s = platform::Screen();
        r = QRect(s.width / 4, s.height / 4, s.width / 2, s.height / 2);
        p.State = 0;
    }
    setWindowState(Qt::WindowNoState);
    // Client-area geometry both ways, so a placement comes back as it was stored, frame or none.
    setGeometry(r);
    Form_Resize();
    // A modal editor that opened minimised would leave its owner blocked behind an invisible
    // window; it opens normal then.
    if (p.State == 2) setWindowState(Qt::WindowMaximized);

    modified_ = false;
    txtText->setPlainText(ToBox(text_));
    modified_ = false; // the text put in by the program is no modification
    setWindowTitle(QString::fromStdString(caption_));
}

void fomTextEditer::closeEvent(QCloseEvent* e)
{
    if (modified_ &&
        platform::MsgBox("編集した内容が破棄されますが宜しいですか？", platform::vbYesNo | platform::vbDefaultButton2,
                         "Kavrel") == platform::vbNo) {
        e->ignore();
        return;
    }
    FormPlacement p;
    const Qt::WindowStates state = windowState();
    p.State = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
    // The normal window's place and size, also when it is maximised or minimised now.
    QRect r = geometry();
    if (p.State != 0 && normalGeometry().isValid()) r = normalGeometry();
    p.Left = r.x() * kTwips;
    p.Top = r.y() * kTwips;
    p.Width = r.width() * kTwips;
    p.Height = r.height() * kTwips;
    FormSettings().SetTextWin(p);
    QDialog::closeEvent(e);
}

void fomTextEditer::keyPressEvent(QKeyEvent* e)
{
    // No button is a default or cancel button: Enter and Esc do nothing here.
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

bool fomTextEditer::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == txtText && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Ctrl+A (Ctrl and no other shift key) selects the whole text. Its key press carries the
        // control character too, so taking the press here is what keeps it from being typed.
        if (k->key() == Qt::Key_A && (k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            txtText->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void fomTextEditer::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    Form_Resize();
}

void fomTextEditer::Form_Resize()
{
    const int b = cmdOK->height();
    const int w = cmdOK->width();
    const int h = height();
    const int v = width();
    // Too low or too narrow for a rule: the previous layout stays in that direction.
    if (3 * b < h) {
        txtText->setGeometry(txtText->x(), 0, txtText->width(), h - 2 * b);
        for (QPushButton* c : {cmdClear, cmdOK, cmdCancel}) c->move(c->x(), h - (3 * b) / 2);
    }
    if (4 * w < v) {
        txtText->setGeometry(0, txtText->y(), v, txtText->height());
        cmdClear->move(v / 4 - w / 2, cmdClear->y());
        cmdOK->move(2 * v / 4 - w / 2, cmdOK->y());
        cmdCancel->move(3 * v / 4 - w / 2, cmdCancel->y());
    }
}
