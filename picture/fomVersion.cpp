/*
 * Shows a modal window with the product's version, the notices, the library's version and the
 * loaded plug-ins, and manages one modeless developer window. The constructor builds the widgets
 * and then lets Form_Load fill them, using the text functions, which need no window. IconBox
 * forwards mouse events to the window, which remembers the last button so that a double click can
 * be checked against it. The developer window lives in the slot that DebugSlot returns, shared by
 * the functions that show, find and close it.
 */
#include "fomVersion.h"

#include "Dib.h"
#include "FormCommon.h"
#include "LibraryBinding.h"
#include "clsSpiCtrl.h"
#include "fomDebug.h"
#include "modShiftCtrl.h"
#include "modStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The makers' texts: a fixed notice and the rights holder.
constexpr const char* kNotice = "このソフトウェアは著作権法によって保護されています。";
constexpr const char* kAuthor = "Copyright (C) The Kavrel developers";

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The mouse buttons of an event as the system numbers them: 1 left, 2 right, 4 middle.
int32_t ButtonBit(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    // Other buttons give 0, so they cannot pass for the right button that imgIcon_DblClick asks
    // for.
    default: return 0;
    }
}

// The program's icon, 32 x 32: a mounted photograph of a hill under the sun.
QPixmap IconPicture()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Three nested rectangles leave a 1-pixel grey rim (x from 1 to 2) and a 2-pixel white mount
    // (x from 2 to 4) around the sky.
    p.fillRect(1, 3, 30, 26, QColor(128, 128, 128));
    p.fillRect(2, 4, 28, 24, Qt::white);
    p.fillRect(4, 6, 24, 20, QColor(96, 160, 232));
    p.setBrush(QColor(255, 208, 64));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(21, 11), 3, 3);
    QPainterPath hill;
    // The outline keeps to the sky's rectangle, x 4 to 28 with its lower edge at 6 + 20 = 26, so
    // the hill does not cover the mount.
    hill.moveTo(4, 26);
    hill.lineTo(4, 20);
    hill.quadTo(12, 12, 20, 19);
    hill.quadTo(24, 17, 28, 18);
    hill.lineTo(28, 26);
    hill.closeSubpath();
    p.fillPath(hill, QColor(56, 144, 72));
    // Painting is finished before the image is converted.
    p.end();
    return QPixmap::fromImage(img);
}

// The icon box: reports its presses and double clicks to the window.
class IconBox : public QLabel {
public:
    IconBox(fomVersion& owner, QWidget* parent) : QLabel(parent), owner_(owner) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        owner_.imgIcon_MouseDown(ButtonBit(event->button()));
    }
    // The second press of a double click comes as the double click itself.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        event->accept();
        // The button is stored first because imgIcon_DblClick tests the stored value; otherwise a
        // left press followed by a right one would be judged by the left.
        owner_.imgIcon_MouseDown(ButtonBit(event->button()));
        owner_.imgIcon_DblClick();
    }

private:
    // The box is a child of this same window and goes with it, so the reference needs no owner of
    // its own.
    fomVersion& owner_;
};

// The one place the developer window is remembered. QPointer turns null by itself when the window
// is destroyed, so a window closed by the user leaves an empty slot.
QPointer<fomDebug>& DebugSlot()
{
    static QPointer<fomDebug> window;
    return window;
}

} // namespace

std::string VersionText(std::string_view product, const std::array<uint8_t, 4>& stamp)
{
    // The high byte comes first: the stamp {1, 2, 3, 0} gives 258 and the text "Version 258.3",
    // while {0, 2, 5, 1} gives "Version 2.5.1".
    const int32_t major = stamp[0] * 256 + stamp[1];
    std::string s = std::string(product) + " Version " + std::to_string(major) + "." + std::to_string(stamp[2]);
    if (stamp[3] != 0) s += "." + std::to_string(stamp[3]);
    return s;
}

// The image library as its file beside the program is named here, not by the
// name the programs bind it with.
constexpr const char* kLibraryName = "libKavrel.so";

std::string DllVersionText(int32_t version)
{
    // Each part is one byte: 0x010203 reads as 1.2.3 and 0x010200 as 1.2. Bits 24 and up are
    // ignored.
    const uint32_t v = static_cast<uint32_t>(version);
    std::string s = std::string(kLibraryName) + " Version " + std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF);
    if ((v & 0xFF) != 0) s += "." + std::to_string(v & 0xFF);
    return s;
}

std::string PluginListText(const std::vector<std::string>& fnms, const std::vector<std::string>& infos, int32_t n)
{
    std::string text;
    // Stops at the smaller of n and the number of names, so a count that is too large reads
    // nothing past the list. A missing description leaves the name and its blank.
    for (int32_t i = 0; i < n && static_cast<size_t>(i) < fnms.size(); ++i) {
        if (i > 0) text += "\r\n";
        const size_t k = static_cast<size_t>(i);
        text += AnsiLeftFix(fnms[k], 12) + " " + (k < infos.size() ? infos[k] : std::string());
    }
    return text;
}

fomVersion::fomVersion(QWidget* owner, std::string product, const std::array<uint8_t, 4>& stamp, bool gesture)
    : QDialog(owner), product_(std::move(product)), stamp_(stamp), gesture_(gesture)
{
    setObjectName(QStringLiteral("fomVersion"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kvform::GothicFont(9));

    imgIcon = new IconBox(*this, this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(IconPicture());
    imgIcon->setFixedSize(32, 32);

    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        // Plain text keeps Qt from taking angle brackets in a text as markup.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    lblVersion = label("lblVersion");
    QFont big = font();
    big.setPointSizeF(11);
    big.setBold(true);
    lblVersion->setFont(big);
    lblNotice = label("lblNotice");
    lblNotice->setWordWrap(true);
    lblAuthor = label("lblAuthor");
    lblDllVersion = label("lblDllVersion");
    Label5 = label("Label5");
    Label5->setText(QStringLiteral("利用可能な Susie プラグイン"));

    txtSusiePlugins = new QPlainTextEdit(this);
    txtSusiePlugins->setObjectName(QStringLiteral("txtSusiePlugins"));
    txtSusiePlugins->setReadOnly(true);
    // Without wrapping each plug-in keeps to one line, and long descriptions scroll sideways.
    txtSusiePlugins->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtSusiePlugins->setFont(kvform::GothicFont(9));

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdOk->setFixedSize(88, 26);
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(lblVersion);
    texts->addWidget(lblNotice);
    texts->addWidget(lblAuthor);
    texts->addSpacing(6);
    texts->addWidget(lblDllVersion);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(imgIcon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(14, 14, 14, 12);
    all->addLayout(top);
    all->addSpacing(8);
    all->addWidget(Label5);
    all->addWidget(txtSusiePlugins, 1);
    all->addLayout(buttons);
    setFixedSize(420, 300);

    // Comes last because it writes into the labels and the text box created above.
    Form_Load();
}

void fomVersion::Form_Load()
{
    lblVersion->setText(Q(VersionText(product_, stamp_)));
    lblNotice->setText(Q(kNotice));
    lblAuthor->setText(Q(kAuthor));
    // Stands for "no version" and stays when binding the library throws; a negative value from the
    // library is shown the same way, as a dash.
    int32_t version = -1;
    try {
        version = KAVREL(KavrelGetVersion)();
    } catch (const platform::KavrelBindError&) {
        // No library: the window still opens, its line shows no version.
    }
    lblDllVersion->setText(version < 0 ? Q(std::string(kLibraryName) + " Version -") : Q(DllVersionText(version)));
    std::vector<std::string> fnms, infos;
    int32_t n = 0;
    // Without a plug-in controller n stays 0 and the box is left empty.
    if (const clsSpiCtrl* spi = SpiCtrl()) n = spi->PluginList(fnms, infos);
    txtSusiePlugins->setPlainText(Q(PluginListText(fnms, infos, n)));
}

int32_t fomVersion::View()
{
    exec();
    return 0;
}

void fomVersion::imgIcon_MouseDown(int32_t Button) { iconButton_ = Button; }

// Acts only if the gesture is allowed, Ctrl and Shift are down at this moment and the stored
// button is 2; otherwise the window stays as it is.
void fomVersion::imgIcon_DblClick()
{
    if (!gesture_ || !IsCtrlDown() || !IsShiftDown() || iconButton_ != 2) return;
    // The developer window gets this window's parent, not this window, which is destroyed once
    // View returns and would take a child with it. done(0) comes first because a modal dialog
    // blocks input to other windows.
    QWidget* owner = parentWidget();
    done(0);
    ShowDebugWindow(owner);
}

void fomVersion::cmdOk_Click() { done(0); }

void ShowVersionWindow(QWidget* owner, const std::string& product, const std::array<uint8_t, 4>& stamp, bool gesture)
{
    fomVersion window(owner, product, stamp, gesture);
    window.View();
}

fomDebug* DebugWindow() { return DebugSlot().data(); }

fomDebug* ShowDebugWindow(QWidget* owner)
{
    QPointer<fomDebug>& slot = DebugSlot();
    // An open window is reused, and the owner passed then has no effect.
    if (!slot) {
        slot = new fomDebug(owner);
        // Closing destroys the window, which in turn empties the slot, so the next call makes a
        // new one.
        slot->setAttribute(Qt::WA_DeleteOnClose);
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot.data();
}

void CloseDebugWindow()
{
    QPointer<fomDebug>& slot = DebugSlot();
    if (!slot) return;
    fomDebug* w = slot.data();
    // The slot is emptied first, so DebugWindow reports nothing while the window goes down. With
    // WA_DeleteOnClose, close() only schedules the deletion; w is therefore still valid for the
    // delete, which frees it at once and needs no further event loop.
    slot = nullptr;
    w->close();
    delete w;
}
