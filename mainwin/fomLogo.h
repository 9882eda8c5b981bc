// The splash window: a borderless window without a task-bar button, centred on the screen, that
// shows a fixed 380 x 120 picture and one line telling which stage of the start-up or the
// shutdown is running. The start-up never yields to the message loop between its stages, so
// each new text is painted at once.
#pragma once

#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;

class fomLogo : public QWidget {
public:
    explicit fomLogo(QWidget* parent = nullptr);

    // Shows the window if it is not shown yet, sets lblInfo to msg and paints it at once.
    void View(const std::string& msg);
    // Closes the window; nothing when it is not shown.
    void UnView();

    // The last text handed to View.
    const std::string& Info() const { return info_; }
    // Every text handed to View, in order (for those who follow the stages: tests).
    const std::vector<std::string>& Shown() const { return shown_; }

    QLabel* lblInfo = nullptr;

private:
    void Form_Load();

    std::string info_;
    std::vector<std::string> shown_;
    bool loaded_ = false;
};

// The fixed picture of the splash window, 380 x 120.
QImage SplashPicture();
