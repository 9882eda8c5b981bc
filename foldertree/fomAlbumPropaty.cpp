/*
 * Shows an album's properties in a modal dialog and lets the user change its colour and search
 * mode. The constructor builds the widgets once; View then notes the album, loads its values
 * through Form_Load, runs the dialog and returns the result. Choosing a colour only changes the
 * label, and both settings are written to the album when OK is pressed. Button positions double as
 * the stored values, so the order of the colour and mode buttons must not change.
 */
#include "fomAlbumPropaty.h"

#include "modAlbumCtrl.h"
#include "modStdLib.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Size of the name and cover tables and the number of colour buttons; index i means the same
// colour in all of them.
constexpr int kColors = 7;

// Colour names by option index; the label adds "色".
const std::array<const char*, kColors> kColorNames = {"緑", "青", "赤", "黄", "ピンク", "白", "黒"};

const std::array<QColor, kColors> kCoverColors = {QColor(0x20, 0xA0, 0x40), QColor(0x30, 0x60, 0xE0),
                                                  QColor(0xE0, 0x20, 0x20), QColor(0xF0, 0xD0, 0x20),
                                                  QColor(0xF8, 0x88, 0xC8), QColor(0xFF, 0xFF, 0xFF),
                                                  QColor(0x28, 0x28, 0x28)};

// A vector of derived button pointers does not convert to one of QAbstractButton pointers, so the
// list is copied. Its order is kept, because GetOptionIndex's result is stored as the colour or
// mode.
std::vector<QAbstractButton*> Buttons(const auto& list)
{
    return std::vector<QAbstractButton*>(list.begin(), list.end());
}

} // namespace

// Draws a 16 by 16 book from back to front, each step covering part of the last. A colour outside
// 0 to 6 is drawn as the first.
QPixmap fomAlbumPropaty::AlbumPicture(int32_t color)
{
    if (color < 0 || color >= kColors) color = 0;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor cover = kCoverColors[static_cast<size_t>(color)];
    // Pages peeking out at the right and bottom, the cover, its spine and a title label.
    p.fillRect(QRect(4, 2, 11, 13), QColor(0xF4, 0xF4, 0xEC));
    p.setPen(QColor(0x60, 0x60, 0x60));
    // With a one-pixel pen drawRect reaches one pixel beyond the given size, so 10 by 12 outlines
    // the 11 by 13 area filled above.
    p.drawRect(QRect(4, 2, 10, 12));
    p.fillRect(QRect(1, 1, 12, 13), cover);
    p.fillRect(QRect(1, 1, 3, 13), cover.darker(140));
    p.setPen(QColor(0x30, 0x30, 0x30));
    p.drawRect(QRect(1, 1, 11, 12));
    // On a white cover the title label is grey, as it would otherwise vanish.
    p.fillRect(QRect(6, 4, 5, 3), color == AlbumWhite ? QColor(0xD0, 0xD0, 0xD0) : QColor(0xFF, 0xFF, 0xFF));
    return pm;
}

fomAlbumPropaty::fomAlbumPropaty(QWidget* parent) : QDialog(parent)
{
    setObjectName("fomAlbumPropaty");
    setWindowTitle(QString::fromUtf8("アルバムのプロパティ"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(name);
        return l;
    };
    Label1 = label("Label1", "アルバム名：");
    lblName = label("lblName", "");
    Label3 = label("Label3", "登録フォルダ数：");
    lblFolders = label("lblFolders", "");
    Label4 = label("Label4", "アルバム色(&C)：");
    lblColor = label("lblColor", "");
    Label2 = label("Label2", "検索属性：");
    // An album name that contains markup is shown literally.
    lblName->setTextFormat(Qt::PlainText);
    lblColor->setMinimumWidth(64);

    // The group makes the checkable tool buttons exclusive. The search mode radio buttons need
    // none, since radio buttons with the same parent exclude each other.
    auto* colorGroup = new QButtonGroup(this);
    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(2);
    for (int i = 0; i < kColors; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString("optAlbumColor_%1").arg(i));
        b->setCheckable(true);
        b->setIcon(QIcon(AlbumPicture(i)));
        b->setIconSize(QSize(16, 16));
        b->setFixedSize(24, 24);
        b->setToolTip(QString::fromUtf8(kColorNames[static_cast<size_t>(i)]));
        colorGroup->addButton(b, i);
        connect(b, &QToolButton::clicked, this, [this, i] { optAlbumColor_Click(i); });
        optAlbumColor.push_back(b);
        colorRow->addWidget(b);
    }
    colorRow->addSpacing(8);
    colorRow->addWidget(lblColor);
    colorRow->addStretch(1);
    Label4->setBuddy(optAlbumColor[0]);

    const char* modes[] = {"常に検索できる(&A)", "開いている時だけ検索できる(&O)", "検索できない(&N)"};
    auto* modeColumn = new QVBoxLayout;
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(modes[i]), this);
        r->setObjectName(QString("optSearchMode_%1").arg(i));
        optSearchMode.push_back(r);
        modeColumn->addWidget(r);
    }

    cmdOK = new QPushButton(QString::fromUtf8("OK"), this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
    cmdCancel->setObjectName("cmdCancel");
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // The name gets the width of the column beneath it and no more: a long name is shortened in
    // the middle (the whole of it in the tooltip), so the dialog keeps its size on any screen.
    nameWidth_ = std::max({200, colorRow->sizeHint().width(), modeColumn->sizeHint().width()});
    lblName->setFixedWidth(nameWidth_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lblName, 0, 1);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(lblFolders, 1, 1);
    grid->addWidget(Label4, 2, 0);
    grid->addLayout(colorRow, 2, 1);
    grid->addWidget(Label2, 3, 0, Qt::AlignTop);
    grid->addLayout(modeColumn, 3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addSpacing(8);
    top->addLayout(buttons);
    // The window follows its layout's size hint and cannot be resized by hand.
    top->setSizeConstraint(QLayout::SetFixedSize);
}

// Returns 0 after OK and -1 after Cancel or closing the window. result_ is reset first, so an
// earlier OK cannot leak into the next call.
int32_t fomAlbumPropaty::View(int32_t AID)
{
    aid_ = AID;
    result_ = -1;
    Form_Load();
    exec();
    return result_;
}

void fomAlbumPropaty::Form_Load()
{
    // A colour outside the seven shows as the first; a mode the dialog does not know shows as
    // "never", which is how the table reads it.
    int32_t color = GetAlbumColor(aid_);
    if (color < 0 || color >= kColors) color = 0;
    optAlbumColor[static_cast<size_t>(color)]->setChecked(true);
    // Called directly because setChecked does not emit clicked, and the label would keep its old
    // text.
    optAlbumColor_Click(color);

    int32_t mode = GetAlbumSearchMode(aid_);
    // The mode is used as a button index below, so it has to be one of the three known values.
    if (mode != kAlbumSearchAlways && mode != kAlbumSearchWhileOpen) mode = kAlbumSearchNever;
    optSearchMode[static_cast<size_t>(mode)]->setChecked(true);

    const QString name = QString::fromStdString(GetAlbumName(aid_));
    setWindowTitle(name + QString::fromUtf8("のプロパティ"));
    lblName->setText(lblName->fontMetrics().elidedText(name, Qt::ElideMiddle, nameWidth_));
    lblName->setToolTip(name);

    std::vector<int32_t> dids;
    // A negative count is shown as 0.
    const int32_t n = std::max(GetAlbumDIDs(aid_, dids), 0);
    lblFolders->setText(QString::number(n) + QString::fromUtf8(" 個"));
}

void fomAlbumPropaty::optAlbumColor_Click(int index)
{
    if (index < 0 || index >= kColors) return;
    lblColor->setText(QString::fromUtf8(kColorNames[static_cast<size_t>(index)]) + QString::fromUtf8("色"));
}

void fomAlbumPropaty::cmdOK_Click()
{
    // The only place where the album is changed; cancelling writes nothing and leaves result_ at
    // -1.
    SetAlbumSearchMode(aid_, GetOptionIndex(Buttons(optSearchMode), 0));
    SetAlbumColor(aid_, GetOptionIndex(Buttons(optAlbumColor), 0));
    result_ = 0;
    accept();
}

void fomAlbumPropaty::cmdCancel_Click()
{
    reject();
}
