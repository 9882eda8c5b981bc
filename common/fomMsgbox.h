// The yes/no question with a picture that confirms deleting files and folders.
#pragma once

#include <QDialog>
#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class QLabel;
class QPushButton;

class fomMsgbox : public QDialog {
public:
    explicit fomMsgbox(QWidget* parent = nullptr);

    // Asks mes under the caption tt with picture ico (0 to 5, see IconPicture). 1 when the user
    // pressed "はい", -1 in every other case (Enter, Esc, "いいえ", the close box).
    int32_t View(int32_t ico, std::string_view tt, std::string_view mes);

    // The six 32 by 32 pictures, transparent around the drawing:
    //   0 recycle bin with a sheet of paper        3 sheet with a red "!" disc
    //   1 recycle bin with a yellow folder         4 folder with the red "!" disc
    //   2 recycle bin with a folder and a sheet    5 folder and sheet with the red "!" disc
    // A null image for any other number.
    static QImage IconPicture(int32_t ico);

    QLabel* lblMessage = nullptr;
    QLabel* picIcon = nullptr;
    std::array<QLabel*, 6> picIconList{};
    QPushButton* cmdYes = nullptr;
    QPushButton* cmdNo = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Form_Load();
    void cmdYes_Click();

    int32_t m_ico = 0;
    std::string m_tt;
    std::string m_mes;
    int32_t m_result = -1;
};
