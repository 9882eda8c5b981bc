// The one-line text entry: suffixes, titles, volume labels, keyword classes and keywords.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class QStyle;

class fomTextInput : public QDialog {
public:
    explicit fomTextInput(QWidget* parent = nullptr);

    // Opens with Txt fully selected under the caption Title and the prompt mes. The text in the
    // box when the user pressed OK; "" when the user cancelled (an emptied box looks the same).
    std::string Edit(std::string_view Txt, std::string_view Title, std::string_view mes);
    // As Edit, and the box shows the first character of PasswordChar in place of every typed
    // character ("" shows the text). 0 with the entered text in Txt on OK; -1 with Txt
    // unchanged on cancel.
    int32_t EditEx(std::string& Txt, std::string_view Title, std::string_view mes, std::string_view PasswordChar);

    QLabel* lblMes = nullptr;
    QLineEdit* txtText = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    int32_t Show();
    void Form_Load();
    void cmdExit_Click();

    std::string m_txt;
    std::string m_title;
    std::string m_mes;
    int32_t m_result = -1;
    std::string m_passwordChar;
    QStyle* m_pwStyle = nullptr;
};
