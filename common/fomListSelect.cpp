/*
 * Shows a modal dialog in which the user picks one text from a combo box, and returns that text's
 * position in the caller's list. Edit copies its arguments into members, Form_Load fills the
 * controls from them, and exec() then blocks until the dialog closes. cmdOK_Click hands the answer
 * back through m_result; a cancel leaves the -1 that Edit put there.
 */
#include "fomListSelect.h"

#include "FormCommon.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

fomListSelect::fomListSelect(QWidget* parent) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomListSelect"));

    lblMessage = kvform::MessageLabel(QStringLiteral("lblMessage"), this);
    Label2 = new QLabel(QString::fromUtf8("分類(&J)："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cboList = new QComboBox(this);
    cboList->setObjectName(QStringLiteral("cboList"));
    cboList->setEditable(false);
    cboList->setMinimumWidth(240);
    Label2->setBuddy(cboList);

    cmdOK = kvform::DialogButton(QString::fromUtf8("戻る"), QStringLiteral("cmdOK"), this);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    // Esc and the close box cancel as this button does.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(cboList, &QComboBox::currentIndexChanged, this, [this](int i) { cmdOK->setEnabled(i >= 0); });

    auto* row = new QHBoxLayout;
    row->addWidget(Label2);
    row->addWidget(cboList, 1);
    auto* buttons = kvform::ButtonRow({cmdOK, cmdCancel});
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(10);
    all->addWidget(lblMessage);
    all->addLayout(row);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);
}

int32_t fomListSelect::Edit(const std::vector<std::string>& lst, int32_t n, std::string_view mes, std::string_view Title,
                            int32_t Idx)
{
    m_mes = mes;
    m_title = Title;
    m_idx = Idx;
    // Never more entries than the caller's list holds.
    m_n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(std::min<size_t>(lst.size(), INT32_MAX)));
    // m_n already lies within the list, so the end of this range is valid: n = 10 with 3 texts
    // copies 3, n = -2 copies none.
    m_list.assign(lst.begin(), lst.begin() + m_n);
    m_result = -1;
    Form_Load();
    exec();
    return m_result;
}

void fomListSelect::Form_Load()
{
    setWindowTitle(Q(m_title));
    lblMessage->setText(Q(m_mes));
    {
        const QSignalBlocker block(cboList);
        cboList->clear();
        for (int32_t i = 0; i < m_n; ++i) cboList->addItem(Q(m_list[static_cast<size_t>(i)]), i);
        // The first item added to an empty box becomes current by itself, so the selection is set
        // explicitly. findData gives -1 for an Idx such as 5 among 3 entries, and that clears it.
        cboList->setCurrentIndex(cboList->findData(m_idx));
    }
    // The blocked signals also kept the constructor's currentIndexChanged handler from running, so
    // the button's state is set here.
    cmdOK->setEnabled(cboList->currentIndex() >= 0);
    cboList->setFocus();
}

void fomListSelect::cmdOK_Click()
{
    const int i = cboList->currentIndex();
    if (i < 0) return;
    m_result = cboList->itemData(i).toInt();
    accept();
}
