/*
 * Builds a modal list of programs for one file and reports the choice as an index into the
 * caller's vector. The constructor fills the list in the vector's order, so a row number is also
 * the program's index. ChooseProgram runs the dialog and reads the row only after it was accepted;
 * starting the program is left to the caller.
 */
#include "OpenWithDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace platform {

namespace {
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

OpenWithDialog::OpenWithDialog(const std::string& fileName, const std::vector<DesktopVerb>& programs, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OpenWithDialog"));
    setWindowTitle(QStringLiteral("ファイルを開くプログラムの選択"));

    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    // Plain text keeps a file name that contains markup characters from being rendered as rich
    // text.
    lblPrompt->setTextFormat(Qt::PlainText);
    lblPrompt->setWordWrap(true);
    lblPrompt->setText(programs.empty()
                           ? QStringLiteral("「%1」を開くプログラムが見つかりません。").arg(Q(fileName))
                           : QStringLiteral("「%1」を開くプログラムを選んでください。").arg(Q(fileName)));

    lstPrograms = new QListWidget(this);
    lstPrograms->setObjectName(QStringLiteral("lstPrograms"));
    lstPrograms->setIconSize(QSize(24, 24));
    const QIcon fallback = style()->standardIcon(QStyle::SP_FileIcon);
    for (const DesktopVerb& p : programs) {
        QIcon icon;
        if (!p.icon.empty() && p.icon.front() == '/') {
            // An icon named by its path shows only when the picture is there and readable.
            const QPixmap pic(Q(p.icon));
            if (!pic.isNull()) icon = QIcon(pic);
        } else if (!p.icon.empty()) {
            icon = QIcon::fromTheme(Q(p.icon));
        }
        // Catches each way to end without a picture: no icon given, an unreadable file, or a name
        // the icon theme lacks.
        if (icon.isNull()) icon = fallback;
        // Passing the list as parent appends the item and gives the list ownership. Skipping or
        // sorting entries here would break the match between row and index.
        auto* item = new QListWidgetItem(icon, Q(p.caption), lstPrograms);
        item->setToolTip(Q(p.verb));
    }

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(lstPrograms, 1);
    layout->addLayout(buttons);
    resize(360, 320);

    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lstPrograms, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(lstPrograms, &QListWidget::currentRowChanged, this, [this](int row) { cmdOk->setEnabled(row >= 0); });
    if (lstPrograms->count() > 0) lstPrograms->setCurrentRow(0);
    // With no programs the current row never changes, so the handler above doesn't run; this call
    // is what disables OK for an empty list.
    cmdOk->setEnabled(lstPrograms->currentRow() >= 0);
}

int OpenWithDialog::SelectedIndex() const { return lstPrograms->currentRow(); }

int ChooseProgram(const std::string& fileName, const std::vector<DesktopVerb>& programs)
{
    OpenWithDialog dlg(fileName, programs, QApplication::activeWindow());
    // Cancelling leaves a row selected, so the dialog's result has to be checked before the row is
    // used.
    if (dlg.exec() != QDialog::Accepted) return -1;
    return dlg.SelectedIndex();
}

} // namespace platform
