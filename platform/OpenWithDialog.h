// Our chooser of the program that opens a file: the applications of the file's type, the
// default one first and selected.
#pragma once

#include "DesktopShell.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace platform {

class OpenWithDialog : public QDialog {
    Q_OBJECT
public:
    OpenWithDialog(const std::string& fileName, const std::vector<DesktopVerb>& programs, QWidget* parent = nullptr);
    // The row chosen, -1 when none.
    int SelectedIndex() const;

    QLabel* lblPrompt = nullptr;
    QListWidget* lstPrograms = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;
};

// Shows the chooser modally; the index of the program chosen, -1 when cancelled.
int ChooseProgram(const std::string& fileName, const std::vector<DesktopVerb>& programs);

} // namespace platform
