/*
 * Builds a read-only properties window from texts that are ready to show, and opens it without
 * blocking. The constructor fills one grid from top to bottom, with a running row counter placing
 * each line, and keeps the widgets in the public members. Nothing is read from the file system and
 * nothing is written back, so the window stays as it was when built.
 */
#include "FilePropsDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace platform {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QFrame* Rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

FilePropsDialog::FilePropsDialog(const FilePropsText& text, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FilePropsDialog"));
    setWindowTitle(Q(text.name) + QStringLiteral("のプロパティ"));

    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("全般"));
    auto* grid = new QGridLayout(page);
    grid->setColumnMinimumWidth(0, 90);
    grid->setColumnStretch(1, 1);

    QIcon icon;
    // The icon is looked up in steps: the type's own theme icon, then its generic one, then the
    // style's plain file or folder icon. A folder, an empty type or one unknown to the database
    // goes straight to the last step.
    if (!text.folder && !text.mimeType.empty()) {
        const QMimeType mt = QMimeDatabase().mimeTypeForName(Q(text.mimeType));
        if (mt.isValid()) icon = QIcon::fromTheme(mt.iconName(), QIcon::fromTheme(mt.genericIconName()));
    }
    if (icon.isNull()) icon = style()->standardIcon(text.folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    imgIcon = new QLabel(page);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(icon.pixmap(32, 32));
    txtName = new QLineEdit(Q(text.name), page);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setReadOnly(true);
    // Shows a long name from its beginning rather than its end.
    txtName->setCursorPosition(0);

    int row = 0;
    grid->addWidget(imgIcon, row, 0);
    grid->addWidget(txtName, row++, 1);
    grid->addWidget(Rule(page), row++, 0, 1, 2);

    // Caption and value share a row, so the counter moves on only after the value is placed. With
    // a size, type, location and size take rows 2, 3 and 4 and the next rule row 5; without it the
    // rule takes row 4.
    auto addRow = [&](const char* caption, const std::string& value, const char* objectName) {
        auto* cap = new QLabel(QString::fromUtf8(caption), page);
        auto* val = new QLabel(Q(value), page);
        val->setObjectName(QLatin1String(objectName));
        // A label would otherwise guess the format, and a name or path that looks like markup
        // would be rendered as such.
        val->setTextFormat(Qt::PlainText);
        val->setTextInteractionFlags(Qt::TextSelectableByMouse);
        val->setWordWrap(true);
        grid->addWidget(cap, row, 0, Qt::AlignTop);
        grid->addWidget(val, row++, 1);
        return val;
    };
    lblType = addRow("種類:", text.type, "lblType");
    lblLocation = addRow("場所:", text.location, "lblLocation");
    // lblSize stays null when the size is empty, so test it before use.
    if (!text.size.empty()) lblSize = addRow("サイズ:", text.size, "lblSize");
    grid->addWidget(Rule(page), row++, 0, 1, 2);
    lblCreated = addRow("作成日時:", text.created, "lblCreated");
    lblModified = addRow("更新日時:", text.modified, "lblModified");
    lblAccessed = addRow("アクセス日時:", text.accessed, "lblAccessed");
    grid->addWidget(Rule(page), row++, 0, 1, 2);

    chkReadOnly = new QCheckBox(QStringLiteral("読み取り専用"), page);
    chkReadOnly->setObjectName(QStringLiteral("chkReadOnly"));
    chkReadOnly->setChecked(text.readOnly);
    // Disabled, since the box only displays the attribute.
    chkReadOnly->setEnabled(false);
    chkHidden = new QCheckBox(QStringLiteral("隠しファイル"), page);
    chkHidden->setObjectName(QStringLiteral("chkHidden"));
    chkHidden->setChecked(text.hidden);
    chkHidden->setEnabled(false);
    auto* attrs = new QHBoxLayout;
    attrs->addWidget(chkReadOnly);
    attrs->addWidget(chkHidden);
    attrs->addStretch(1);
    grid->addWidget(new QLabel(QStringLiteral("属性:"), page), row, 0);
    grid->addLayout(attrs, row++, 1);
    // The empty row below takes the spare height, which keeps the rows above together.
    grid->setRowStretch(row, 1);

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdOk->setDefault(true);
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOk);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(buttons);
    resize(380, 420);
}

FilePropsDialog* ShowFilePropsDialog(const FilePropsText& text)
{
    auto* dlg = new FilePropsDialog(text);
    // Accepting through OK deletes the dialog just as closing it does, so the returned pointer is
    // valid only until then.
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->show();
    // A window a command opens has the keys until it closes.
    dlg->raise();
    dlg->activateWindow();
    return dlg;
}

} // namespace platform
