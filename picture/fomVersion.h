// The version window "バージョン情報" of both programs: the product's name and version, the
// rights notices, the image library's version and the Susie plug-ins the program has loaded.
// In the image manager a right-button double click on the icon with Ctrl and Shift held closes
// it and opens the developer window; the editor shows the same window without that gesture.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class fomDebug;

// "<product> Version <major>.<minor>[.<revision>]" from a four-byte version stamp (major =
// byte 0 x 256 + byte 1, minor byte 2, revision byte 3, shown only when not 0).
std::string VersionText(std::string_view product, const std::array<uint8_t, 4>& stamp);
// "Kavrel.DLL Version <major>.<minor>[.<build>]" from the library's packed version value.
std::string DllVersionText(int32_t version);
// One line per plug-in: its file name fitted to 12 bytes of its CP932 form, a blank, its
// description; CR LF between lines, none after the last; "" for none. n names how many of the
// (n + 1)-element lists are plug-ins.
std::string PluginListText(const std::vector<std::string>& fnms, const std::vector<std::string>& infos, int32_t n);

class fomVersion : public QDialog {
public:
    // gesture: whether the icon's double click may open the developer window.
    fomVersion(QWidget* owner, std::string product, const std::array<uint8_t, 4>& stamp, bool gesture);

    // Shows the window modal until OK or its close box; 0.
    int32_t View();

    QLabel* imgIcon = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblNotice = nullptr;
    QLabel* lblAuthor = nullptr;
    QLabel* lblDllVersion = nullptr;
    QLabel* Label5 = nullptr;
    QPlainTextEdit* txtSusiePlugins = nullptr;
    QPushButton* cmdOk = nullptr;

    // The icon's mouse: the button pressed (1 left, 2 right, 4 middle), and a double click.
    void imgIcon_MouseDown(int32_t Button);
    void imgIcon_DblClick();
    void cmdOk_Click();
    // The button of the last press on the icon; 0 before the first.
    int32_t IconButton() const { return iconButton_; }

private:
    void Form_Load();

    std::string product_;
    std::array<uint8_t, 4> stamp_{};
    bool gesture_ = false;
    int32_t iconButton_ = 0;
};

// Opens the version window over owner and waits for it to close.
void ShowVersionWindow(QWidget* owner, const std::string& product, const std::array<uint8_t, 4>& stamp, bool gesture);

// The developer window the gesture opened (one at a time, modeless), nullptr when none is open.
fomDebug* DebugWindow();
// Opens it over owner, or raises the one that is open.
fomDebug* ShowDebugWindow(QWidget* owner);
// Closes and frees it (the main window's shutdown).
void CloseDebugWindow();
