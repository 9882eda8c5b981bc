/*
 * Small builders and display helpers shared by the batch dialogs. ShowJpegQuality only writes to
 * the controls, so the calling dialog keeps the quality value itself.
 */
#include "BatchForms.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QRadioButton>
#include <QSignalBlocker>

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
    // Set for the three colour groups, so that the box keeps the chosen background when it is
    // disabled or its window is inactive.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, face ? app.color(g, QPalette::Button) : app.color(g, QPalette::Base));
    w->setPalette(p);
}

QString FileCountText(int32_t n) { return QLocale(QLocale::English).toString(n) + QString::fromUtf8(" 個のファイル"); }

void ShowJpegQuality(int32_t q, const std::array<QRadioButton*, 3>& presets, QAbstractSlider* slider, QLabel* label)
{
    // Every button is set, not just the matching one, because a non-exclusive group does not clear
    // the others: 80 checks the second, 70 checks none.
    for (size_t i = 0; i < presets.size(); ++i) presets[i]->setChecked(kJpegQualityPresets[i] == q);
    {
        const QSignalBlocker block(slider);
        slider->setValue(q);
    }
    label->setText(QString::number(q) + QString::fromUtf8(" ％"));
}

} // namespace batchform
