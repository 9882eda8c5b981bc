/*
 * Asks for one line of text in a modal dialog, optionally masked by a character of the caller's
 * choice. Edit and EditEx both fill the members and go through Show, which loads the form, blocks
 * in exec() and returns 0 after OK or -1 otherwise. Edit returns an empty string on a cancel, just
 * as for an empty text confirmed with OK; EditEx tells the two apart and leaves Txt alone on a
 * cancel.
 */
#include "fomTextInput.h"

#include "FormCommon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The box's own password character: Qt takes it from the style.
class PasswordCharStyle : public QProxyStyle {
public:
    // Without a base style given, QProxyStyle forwards to the application's default style, so only
    // the password character differs.
    explicit PasswordCharStyle(char32_t ch) : ch_(ch) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) return static_cast<int>(ch_);
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    char32_t ch_;
};

} // namespace

fomTextInput::fomTextInput(QWidget* parent) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomTextInput"));

    lblMes = kvform::MessageLabel(QStringLiteral("lblMes"), this);
    txtText = new QLineEdit(this);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setMinimumWidth(320);
    lblMes->setBuddy(txtText);

    cmdExit = kvform::DialogButton(QStringLiteral("OK"), QStringLiteral("cmdExit"), this);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdExit->setDefault(true);
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    // Esc and the close box cancel as this button does.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* buttons = kvform::ButtonRow({cmdExit, cmdCancel});
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(8);
    all->addWidget(lblMes);
    all->addWidget(txtText);
    all->addSpacing(4);
    all->addLayout(buttons);
    all->setSizeConstraint(QLayout::SetFixedSize);
}

std::string fomTextInput::Edit(std::string_view Txt, std::string_view Title, std::string_view mes)
{
    m_txt = Txt;
    m_title = Title;
    m_mes = mes;
    // A character left by an earlier EditEx would otherwise mask this plain input too.
    m_passwordChar.clear();
    // OK stores the box's text; a cancel leaves the stored text behind, so it is not returned.
    return Show() == 0 ? m_txt : std::string();
}

int32_t fomTextInput::EditEx(std::string& Txt, std::string_view Title, std::string_view mes, std::string_view PasswordChar)
{
    m_txt = Txt;
    m_title = Title;
    m_mes = mes;
    m_passwordChar = PasswordChar;
    const int32_t r = Show();
    if (r == 0) Txt = m_txt;
    return r;
}

int32_t fomTextInput::Show()
{
    m_result = -1;
    Form_Load();
    exec();
    return m_result;
}

void fomTextInput::Form_Load()
{
    setWindowTitle(Q(m_title));
    lblMes->setText(Q(m_mes));
    // The form is loaded again by every call: nothing of the previous call's password stays.
    if (m_pwStyle) {
        // The box has to let go of the style before it is deleted, or it would keep a pointer to a
        // destroyed object.
        txtText->setStyle(nullptr);
        delete m_pwStyle;
        m_pwStyle = nullptr;
    }
    const QString pw = Q(m_passwordChar);
    if (pw.isEmpty()) {
        txtText->setEchoMode(QLineEdit::Normal);
    } else {
        // Only the first code point counts: "*#" masks with "*". Going through UCS-4 keeps a
        // character outside the 16-bit range whole instead of taking half of its surrogate pair.
        m_pwStyle = new PasswordCharStyle(pw.toUcs4().value(0));
        // setStyle() does not pass ownership to the box, so the dialog becomes the parent and
        // frees the style with itself.
        m_pwStyle->setParent(this);
        txtText->setStyle(m_pwStyle);
        txtText->setEchoMode(QLineEdit::Password);
    }
    txtText->setText(Q(m_txt));
    // The whole text selected, so that typing replaces it.
    txtText->setSelection(0, static_cast<int>(txtText->text().size()));
    txtText->setFocus();
}

void fomTextInput::cmdExit_Click()
{
    m_txt = txtText->text().toStdString();
    m_result = 0;
    accept();
}
