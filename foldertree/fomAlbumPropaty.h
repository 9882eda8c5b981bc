// The album properties dialog: an album's name and number of folders, and its colour and
// search mode, which OK writes back. The folder tree opens it for an album row.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

class fomAlbumPropaty : public QDialog {
public:
    explicit fomAlbumPropaty(QWidget* parent = nullptr);

    // Shows the album's properties modally: 0 when OK was pressed, -1 when the dialog was
    // cancelled or closed.
    int32_t View(int32_t AID);

    // Fills the form from the album (what showing it does first).
    void Form_Load();
    void optAlbumColor_Click(int index);
    void cmdOK_Click();
    void cmdCancel_Click();

    int32_t AID() const { return aid_; }
    int32_t Result() const { return result_; }

    // The 16 x 16 album picture of a colour (0..6).
    static QPixmap AlbumPicture(int32_t color);

    QLabel* Label1 = nullptr;
    QLabel* lblName = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* lblFolders = nullptr;
    QLabel* Label4 = nullptr;
    std::vector<QToolButton*> optAlbumColor;
    QLabel* lblColor = nullptr;
    QLabel* Label2 = nullptr;
    std::vector<QRadioButton*> optSearchMode;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    int nameWidth_ = 0;
    int32_t aid_ = -1;
    int32_t result_ = -1;
};
