/*
 * Builds the options dialog and moves the save settings between its controls and the shared
 * RetouchSettings record. The constructor creates and connects the controls, then Form_Load fills
 * them from the record. While the dialog is open, presets, bar and label are kept in step through
 * SetJpegQualty, which holds the current quality in qualty_. The record is written only in
 * cmdExit_Click, so closing the dialog another way changes nothing.
 */
#include "fomRetouchSetup.h"

#include "modRetouchSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// In the order of optQualty: the click handler and SetJpegQualty use the same index for both.
constexpr int32_t kPresets[3] = {60, 80, 95};

// A group of a label and a full-colour / 256-colour pair.
QGroupBox* DepthGroup(QWidget* parent, const char* title, const char* label, std::array<QRadioButton*, 2>& options)
{
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    auto* row = new QHBoxLayout(group);
    auto* caption = new QLabel(QString::fromUtf8(label), group);
    row->addWidget(caption);
    // Index 0 is full colour and index 1 the palette, as Form_Load and cmdExit_Click expect. The
    // two exclude each other because they share the group box as parent; the three groups do not
    // affect one another.
    options[0] = new QRadioButton(QStringLiteral("フルカラー"), group);
    options[1] = new QRadioButton(QStringLiteral("256パレット"), group);
    caption->setBuddy(options[0]);
    row->addWidget(options[0]);
    row->addWidget(options[1]);
    row->addStretch(1);
    return group;
}

} // namespace

fomSetup::fomSetup(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("オプション設定"));
    auto* column = new QVBoxLayout(this);

    auto* jpeg = new QGroupBox(QStringLiteral("JPEG保存の設定"), this);
    auto* grid = new QGridLayout(jpeg);
    auto* label = new QLabel(QStringLiteral("品質(&Q)："), jpeg);
    grid->addWidget(label, 0, 0);
    const char* names[3] = {"低画質", "標準", "高画質"};
    auto* presets = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        optQualty[i] = new QRadioButton(QString::fromUtf8(names[i]), jpeg);
        // Exclusive by hand: a quality between the presets selects none of them.
        optQualty[i]->setAutoExclusive(false);
        // clicked comes from the user only, not from setChecked, so SetJpegQualty can check a
        // preset without being called again from here.
        connect(optQualty[i], &QRadioButton::clicked, this, [this, i] { SetJpegQualty(kPresets[i]); });
        presets->addWidget(optQualty[i]);
    }
    presets->addStretch(1);
    grid->addLayout(presets, 0, 1, 1, 2);
    hscJpegQualty = new QScrollBar(Qt::Horizontal, jpeg);
    hscJpegQualty->setRange(0, 100);
    hscJpegQualty->setSingleStep(1);
    hscJpegQualty->setPageStep(10);
    hscJpegQualty->setMinimumWidth(200);
    label->setBuddy(hscJpegQualty);
    // The change and the drag alike: the label follows the thumb.
    connect(hscJpegQualty, &QScrollBar::valueChanged, this, [this](int v) { SetJpegQualty(v); });
    grid->addWidget(hscJpegQualty, 1, 1);
    lblQualty = new QLabel(jpeg);
    lblQualty->setMinimumWidth(56);
    grid->addWidget(lblQualty, 1, 2);
    chkProFlg = new QCheckBox(QStringLiteral("プログレッシブ(&R)"), jpeg);
    grid->addWidget(chkProFlg, 2, 1);
    column->addWidget(jpeg);

    column->addWidget(DepthGroup(this, "BMP保存の設定", "色数(&B)：", optBmpQualty));
    column->addWidget(DepthGroup(this, "PNG保存の設定", "色数(&P)：", optPngQualty));
    column->addWidget(DepthGroup(this, "TIFF保存の設定", "色数(&P)：", optTiffQualty));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdExit = new QPushButton(QStringLiteral("OK"), this);
    cmdExit->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(cmdExit);
    buttons->addWidget(cmdCancel);
    column->addLayout(buttons);
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last because it writes to the controls created above.
    Form_Load();
}

// Moving the bar emits valueChanged, which calls this method again with the bar's value. That
// inner call finds the bar already there, so no further signal follows and the calls end. A
// quality of 80 checks the middle preset, 83 none.
void fomSetup::SetJpegQualty(int32_t q)
{
    qualty_ = q;
    for (int i = 0; i < 3; ++i) optQualty[i]->setChecked(q == kPresets[i]);
    hscJpegQualty->setValue(q);
    lblQualty->setText(QString::number(q) + QStringLiteral(" ％"));
}

void fomSetup::Form_Load()
{
    const RetouchSettingsRec& s = RetouchSettings;
    SetJpegQualty(s.JpegQualty);
    chkProFlg->setChecked(s.ProFlg);
    hscJpegQualty->setValue(s.JpegQualty);
    // Only a stored 1 selects the palette; any other value counts as full colour.
    optBmpQualty[s.BmpQualty == 1 ? 1 : 0]->setChecked(true);
    optPngQualty[s.PngQualty == 1 ? 1 : 0]->setChecked(true);
    optTiffQualty[s.TiffQualty == 1 ? 1 : 0]->setChecked(true);
}

// Writes back the same coding that Form_Load reads, 0 for full colour and 1 for the palette, then
// closes the dialog as accepted.
void fomSetup::cmdExit_Click()
{
    RetouchSettingsRec& s = RetouchSettings;
    s.JpegQualty = qualty_;
    s.ProFlg = chkProFlg->checkState() == Qt::Checked;
    s.BmpQualty = optBmpQualty[0]->isChecked() ? 0 : 1;
    s.PngQualty = optPngQualty[0]->isChecked() ? 0 : 1;
    s.TiffQualty = optTiffQualty[0]->isChecked() ? 0 : 1;
    accept();
}
