// Where the tests keep the pictures of their windows for a person to look at: form-shots/ of the
// build folder, beside bin/ and never in it (the programs' folder holds what is run).
#pragma once

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <string>

// The folder <build>/form-shots, made when missing.
inline std::string FormShotsFolder()
{
    const QString dir = QDir::cleanPath(QStringLiteral(KAVREL_BIN_DIR "/../form-shots"));
    QDir().mkpath(dir);
    return dir.toStdString();
}

// The path <build>/form-shots/<name>.png; the folder is made when missing.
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
