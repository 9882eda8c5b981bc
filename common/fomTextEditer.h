// The memo editor: a sizeable modal window with a multi-line text box and three buttons. It
// remembers its place and size in the settings record, lays its controls out again on every
// resize, and asks before edits are thrown away by closing the window.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QPlainTextEdit;
class QPushButton;

class fomTextEditer : public QDialog {
public:
    explicit fomTextEditer(QWidget* owner = nullptr);

    // Edits Txt (line breaks CR LF) under the caption "メモの編集" (+ " - " + Title when Title
    // is not empty). 0 with the edited text in Txt after OK; -1 with Txt unchanged otherwise.
    int32_t Edit(std::string& Txt, const std::string& Title);

    QPlainTextEdit* txtText;
    QPushButton* cmdClear;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Form_Load();
    void Form_Resize();

    int32_t result_ = -1;
    std::string caption_;
    std::string text_;
    bool modified_ = false;
};
