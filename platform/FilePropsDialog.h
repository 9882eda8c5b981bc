// Our properties window for a file or folder, shown when no file manager takes the request:
// name, type, location, size, times and attributes, to read.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {

// The texts shown, made by the caller in the program's own forms.
struct FilePropsText {
    std::string name;
    std::string type;
    std::string mimeType; // for the icon, "" for a folder
    bool folder = false;
    std::string location;
    std::string size; // "" leaves the row out
    std::string created;
    std::string modified;
    std::string accessed;
    bool readOnly = false;
    bool hidden = false;
};

class FilePropsDialog : public QDialog {
    Q_OBJECT
public:
    explicit FilePropsDialog(const FilePropsText& text, QWidget* parent = nullptr);

    QLabel* imgIcon = nullptr;
    QLineEdit* txtName = nullptr;
    QLabel* lblType = nullptr;
    QLabel* lblLocation = nullptr;
    QLabel* lblSize = nullptr;
    QLabel* lblCreated = nullptr;
    QLabel* lblModified = nullptr;
    QLabel* lblAccessed = nullptr;
    QCheckBox* chkReadOnly = nullptr;
    QCheckBox* chkHidden = nullptr;
    QPushButton* cmdOk = nullptr;
};

// Shows the window without waiting, as a properties sheet opens; it deletes itself on close.
FilePropsDialog* ShowFilePropsDialog(const FilePropsText& text);

} // namespace platform
