// The properties window of one catalogued file: its thumbnail or icon, name, picture size and
// colours, type, volume and folder, sizes, the dates the disk keeps beside those the catalogue
// keeps, the memo and keyword marks, and its attributes. Each opening makes a new modeless
// window owned by the main window; several may be open at once, each showing the file as it was
// when it opened.
//
// On Linux the attributes are these: read-only is the owner's write bit (ticking it clears every
// write bit, unticking sets the owner's, the other mode bits stay), hidden is a name beginning
// with a dot, archive and system are never set. Only read-only can be changed here: hiding a
// file would rename it.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class PictureBox;
class QCheckBox;
class QLabel;
class QPushButton;

// A date as the window writes it: mask 0 "yyyy年m月d日 hh:nn:ss", 1 "yyyy年m月d日".
std::string PropatyDateText(double date, int32_t mask);
// A count with thousands separators ("#,##0").
std::string PropatyNumberText(int64_t n);
// The earliest date a file time can really hold; an unset file time is this or earlier.
inline constexpr double kNoFileTime = -109203.0;

class fomPropaty : public QDialog {
public:
    explicit fomPropaty(QWidget* owner = nullptr);
    ~fomPropaty() override;

    // Shows the window over the file, modeless, in front and with the keys, and returns at once;
    // result is always -1.
    void Edit(int32_t fid, int32_t& result);

    // Fills the window from the catalogue and the disk.
    void Form_Load();
    // The work picture, cropped to 64 x 64 from its centre, into the visible box, centred in the
    // picture area.
    void ShowWorkPicture();
    void cmdExit_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdProperties_Click();
    // Applies the attribute boxes to the file (when it is there now); errors are ignored.
    void ApplyAttributes();
    // Ctrl+C: the whole work picture onto the clipboard.
    void CopyPicture();

    int32_t FID = -1;
    // Which drive picture was drawn: -1 none, 0 CD-ROM, 1 removable, 2 network, 3 fixed disk,
    // 4 the disc's own icon.
    int32_t DeviceIcon = -1;
    // Button (1 left, 2 right, 4 middle) and modifiers (1 Shift, 2 Ctrl, 4 Alt) of the last press
    // on the picture.
    int32_t MouseButton = 0;
    int32_t MouseShift = 0;

    PictureBox* picIcon = nullptr;
    PictureBox* picSum = nullptr;
    PictureBox* picDriveIcon = nullptr;
    QLabel* picKeyMark = nullptr;
    QLabel* picMemoMark = nullptr;
    QLabel* lblFileName = nullptr;
    QLabel* lblPicInfo = nullptr;
    QLabel* lblPicInfo2 = nullptr;
    QLabel* lblShortName = nullptr;
    QLabel* lblFileInfo = nullptr;
    QLabel* lblVolume = nullptr;
    QLabel* lblFolder = nullptr;
    QLabel* lblFileSize = nullptr;
    QLabel* lblDbSize = nullptr;
    QLabel* lblCDate = nullptr;
    QLabel* lblUDate = nullptr;
    QLabel* lblADate = nullptr;
    QLabel* lblDbCDate = nullptr;
    QLabel* lblDbUDate = nullptr;
    QLabel* lblDbADate = nullptr;
    QCheckBox* chkReadOnly = nullptr;
    QCheckBox* chkHidden = nullptr;
    QCheckBox* chkArchive = nullptr;
    QCheckBox* chkSystem = nullptr;
    QPushButton* cmdProperties = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdExit = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fill();
    void DrawDriveIcon(int32_t VID);
};
