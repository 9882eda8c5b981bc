#include "fomKeyWordEdit.h"

#include "FormCommon.h"
#include "KeyWordForms.h"
#include "IPicList.h"
#include "fomKeyWordSetup.h"
#include "modKeyWordCtrl.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

} // namespace

fomKeyWordEdit::fomKeyWordEdit(QWidget* parent) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomKeyWordEdit"));

    kwform::MakeLists(this, lblBunrui, cboBunrui, lblKeyWord, lstKeyWord);

    optEditType[0] = new QRadioButton(QString::fromUtf8("変更"), this);
    optEditType[1] = new QRadioButton(QString::fromUtf8("追加"), this);
    optEditType[0]->setObjectName(QStringLiteral("optEditType0"));
    optEditType[1]->setObjectName(QStringLiteral("optEditType1"));
    optEditType[0]->setChecked(true);
    lblEditType = new QLabel(QString::fromUtf8("編集方法(&M)："), this);
    lblEditType->setObjectName(QStringLiteral("lblEditType"));
    lblEditType->setBuddy(optEditType[0]);

    cmdKeyWordSetup = kvform::DialogButton(QString::fromUtf8("編集(&E)..."), QStringLiteral("cmdKeyWordSetup"), this);
    cmdOK = kvform::DialogButton(QString::fromUtf8("戻る"), QStringLiteral("cmdOK"), this);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdOK->setDefault(true);

    connect(cboBunrui, &QComboBox::currentIndexChanged, this, [this] { cboBunrui_Click(); });
    connect(lstKeyWord, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { lstKeyWord_ItemCheck(item); });
    connect(cmdKeyWordSetup, &QPushButton::clicked, this, [this] { cmdKeyWordSetup_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    // Esc and the close box cancel as this button does: the result stays -1.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* types = new QHBoxLayout;
    types->setSpacing(12);
    types->addWidget(lblEditType);
    types->addWidget(optEditType[0]);
    types->addWidget(optEditType[1]);
    types->addStretch(1);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(lblBunrui);
    left->addWidget(cboBunrui);
    left->addSpacing(8);
    left->addWidget(lblKeyWord);
    left->addWidget(lstKeyWord);
    left->addSpacing(6);
    left->addLayout(types);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addSpacing(lblBunrui->sizeHint().height() + 4);
    right->addWidget(cmdOK);
    right->addWidget(cmdCancel);
    right->addSpacing(12);
    right->addWidget(cmdKeyWordSetup);
    right->addStretch(1);

    auto* all = new QHBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(10);
    all->addLayout(left);
    all->addLayout(right);
    all->setSizeConstraint(QLayout::SetFixedSize);
}

int32_t fomKeyWordEdit::Edit(std::vector<int32_t>& Keys, int32_t& n, bool& InitFlg, std::string_view Title)
{
    m_result = -1;
    m_setupFlg = false;
    m_caption = "キーワードの編集";
    if (!Title.empty()) m_caption += " - " + std::string(Title);
    // A count beyond the list names what the list holds.
    const size_t count = static_cast<size_t>(std::clamp<int64_t>(n, 0, static_cast<int64_t>(Keys.size())));
    m_keys.assign(Keys.begin(), Keys.begin() + static_cast<std::ptrdiff_t>(count));
    Form_Load();
    exec();
    if (m_result == 0 || m_result == 1) {
        Keys = m_keys;
        n = static_cast<int32_t>(m_keys.size());
    }
    InitFlg = m_setupFlg;
    return m_result;
}

void fomKeyWordEdit::Form_Load()
{
    setWindowTitle(kwform::Q(m_caption));
    // Every call starts from the form as designed.
    optEditType[0]->setChecked(true);
    FillEditBunrui();
    cboBunrui->setFocus();
}

void fomKeyWordEdit::FillEditBunrui()
{
    // The class shown stays chosen when it is still there; otherwise all keywords show.
    const int32_t shown = cboBunrui->currentIndex() < 0 ? -1 : cboBunrui->currentData().toInt();
    {
        const QSignalBlocker block(cboBunrui);
        cboBunrui->clear();
        cboBunrui->addItem(QString::fromUtf8("（すべて）"), -1);
        const int32_t n = kwform::AddClasses(cboBunrui);
        // With no class nothing is chosen and the keyword list stays empty.
        cboBunrui->setCurrentIndex(n > 0 ? std::max(0, cboBunrui->findData(shown)) : -1);
    }
    cboBunrui_Click();
}

void fomKeyWordEdit::cboBunrui_Click()
{
    // Ticks set here stand for IDs already in the set: filling changes nothing of it.
    const QSignalBlocker block(lstKeyWord);
    lstKeyWord->clear();
    if (cboBunrui->currentIndex() < 0) return;
    kwform::FillKeyWords(lstKeyWord, cboBunrui->currentData().toInt(), &m_keys);
}

void fomKeyWordEdit::lstKeyWord_ItemCheck(QListWidgetItem* item)
{
    const int32_t id = item->data(Qt::UserRole).toInt();
    const auto at = std::find(m_keys.begin(), m_keys.end(), id);
    if (item->checkState() == Qt::Checked) {
        // Newly ticked keywords follow the caller's, in the order they were ticked.
        if (at == m_keys.end()) m_keys.push_back(id);
    } else if (at != m_keys.end()) {
        m_keys.erase(at);
    }
}

void fomKeyWordEdit::cmdKeyWordSetup_Click()
{
    std::vector<int32_t> deleted;
    int32_t n = 0;
    {
        fomKeyWordSetup setup(this);
        n = setup.Edit(deleted);
    }
    if (n > 0) {
        // The marks follow at once, whether or not this dialog is confirmed later.
        if (IPicList* list = PicList()) list->RefreshMarks();
        for (int32_t id : deleted) m_keys.erase(std::remove(m_keys.begin(), m_keys.end(), id), m_keys.end());
    }
    // Names changed, keywords moved and classes added or deleted there show here now.
    FillEditBunrui();
    m_setupFlg = true;
}

void fomKeyWordEdit::cmdOK_Click()
{
    m_result = optEditType[0]->isChecked() ? 0 : 1;
    accept();
}
