// Where the tests keep the pictures of their windows for a person to look at: form-shots/ of the
// test run's own folder (the test main's folder under $TMPDIR, which it keeps at exit when it
// holds pictures, and names), never the build folder: test programs running side by side, or a
// build folder that is read-only, never meet there.
#pragma once

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <string>

// The folder <run>/form-shots, made when missing.
inline std::string FormShotsFolder()
{
    const char* run = std::getenv("KAVREL_TEST_ROOT");
    const char* tmp = std::getenv("TMPDIR");
    const QString base = run && *run ? QString::fromLocal8Bit(run)
                                     : QString::fromLocal8Bit(tmp && *tmp ? tmp : "/tmp") + QStringLiteral("/kavrel-form-shots");
    const QString dir = QDir::cleanPath(base + QStringLiteral("/form-shots"));
    QDir().mkpath(dir);
    return dir.toStdString();
}

// The path <run>/form-shots/<name>.png; the folder is made when missing.
inline QString FormShotPath(const std::string& name)
{
    return QString::fromStdString(FormShotsFolder() + "/" + name + ".png");
}

// Saves the picture there as <name>.png and gives it back for the test to look into.
inline QImage SaveFormShot(const QImage& picture, const std::string& name)
{
    picture.save(FormShotPath(name));
    return picture;
}

// Saves what the widget shows there as <name>.png and gives the picture back.
inline QImage SaveFormShot(QWidget* widget, const std::string& name)
{
    return SaveFormShot(widget->grab().toImage(), name);
}
