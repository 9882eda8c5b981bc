#include "BatchForms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QRadioButton>

namespace batchform {

QRadioButton* Option(const char* caption, const QString& name, QButtonGroup* group, int id, QWidget* parent)
{
    auto* b = new QRadioButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    group->addButton(b, id);
    return b;
}

QLabel* Label(const char* caption, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setBuddy(buddy);
    return l;
}

void ButtonFace(QWidget* w, bool face)
{
    QPalette p = w->palette();
    const QPalette app = QApplication::palette();
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, face ? app.color(g, QPalette::Button) : app.color(g, QPalette::Base));
    w->setPalette(p);
}

QString FileCountText(int32_t n) { return QLocale(QLocale::English).toString(n) + QString::fromUtf8(" 個のファイル"); }

} // namespace batchform
