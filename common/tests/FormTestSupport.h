// Helpers of the form tests: acting inside a modal loop, and saving a form's picture to look at.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <string>

namespace formtest {

// Runs `script` once `form` is shown (inside its modal loop), then lets the loop go on. The
// script must end the loop (a button or a close) or the caller's call never returns; a
// watchdog closes the form after 20 s so that a broken test fails instead of hanging.
inline void WhenShown(QWidget* form, std::function<void()> script)
{
    auto* timer = new QTimer(form);
    auto* watchdog = new QTimer(form);
    watchdog->setSingleShot(true);
    // Only the latest script's watchdog may close the form.
    const int generation = form->property("formtest-generation").toInt() + 1;
    form->setProperty("formtest-generation", generation);
    QObject::connect(watchdog, &QTimer::timeout, form, [form, watchdog, generation] {
        watchdog->deleteLater();
        if (form->property("formtest-generation").toInt() == generation) form->close();
    });
    QObject::connect(timer, &QTimer::timeout, form, [form, timer, script = std::move(script)] {
        if (!form->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        script();
    });
    timer->start(5);
    watchdog->start(20000);
}

// Saves the form's picture as <build>/form-shots/<name>.png and returns the path.
inline std::string SaveShot(QWidget* form, const std::string& name)
{
    const QString dir = QStringLiteral(KAVREL_BIN_DIR "/../form-shots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png");
    form->grab().save(path);
    return path.toStdString();
}

} // namespace formtest
