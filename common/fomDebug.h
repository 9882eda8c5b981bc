// The maintenance window of the image manager, reached from its version window and left out of
// the menus: the run log's mode and line limit, the log file, and the checks and rebuilds of
// the file and folder tables' indexes. Modeless; its texts are English.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class fomDebug : public QWidget {
public:
    explicit fomDebug(QWidget* owner = nullptr);

    // The log file as the run log names it: "Kavrel.log" in the program folder.
    static std::string LogFilePath();

    QGroupBox* Frame1; // "ErrorLog"
    QLabel* Label1;
    std::array<QRadioButton*, 4> optErrorLog{};
    QLabel* Label2;
    QLabel* lblLogLines;
    QPushButton* cmdLogLines;
    QPushButton* cmddOpenLogFile;
    QGroupBox* Frame2; // "DataBase Check"
    QPushButton* cmdDB_File;
    QPushButton* cmdDB_FileRes;
    QPushButton* cmdDB_Folder;
    QPushButton* cmdDB_FolderRes;
    QPushButton* cmdExit;

    // How the log file is opened with its program (the shell's open); tests record it instead.
    std::function<int32_t(std::string_view, int32_t)> OpenFile;

private:
    void Form_Load();
    void optErrorLog_Click(int index);
    void cmdLogLines_Click();
    void cmddOpenLogFile_Click();
    void cmdDB_File_Click();
    void cmdDB_Folder_Click();
};
