// Helpers of the form tests: acting inside a modal loop (of a given form, or of whatever dialog a
// call under test opens), saving a form's picture to look at, and looking at a scroll bar.
#pragma once

#include "FormShots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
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

// Runs script(w) once a modal window other than `outer` is shown (the dialog a call under test
// opens), then lets its loop go on; the script must end that loop. A watchdog closes the window
// after 20 s so that a broken test fails instead of hanging. Returns the watcher, for Cancel.
inline QPointer<QTimer> OnModal(std::function<void(QWidget*)> script, QWidget* outer = nullptr)
{
    auto* timer = new QTimer(qApp);
    auto outerPtr = std::make_shared<QPointer<QWidget>>(outer);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, outerPtr, script = std::move(script)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == outerPtr->data()) return;
        timer->stop();
        timer->deleteLater();
        QPointer<QWidget> guard(w);
        auto* watchdog = new QTimer(qApp);
        watchdog->setSingleShot(true);
        QObject::connect(watchdog, &QTimer::timeout, qApp, [guard, watchdog] {
            watchdog->deleteLater();
            if (guard) guard->close();
        });
        watchdog->start(20000);
        // Once this showing of the dialog ends, its watchdog must not close a later showing.
        if (auto* dlg = qobject_cast<QDialog*>(w))
            QObject::connect(dlg, &QDialog::finished, watchdog, [watchdog] { watchdog->stop(); watchdog->deleteLater(); },
                             Qt::SingleShotConnection);
        script(w);
    });
    timer->start(5);
    return timer;
}

// Stops a watcher whose window never came, so that it cannot catch a later test's window.
inline void Cancel(const QPointer<QTimer>& watcher)
{
    if (!watcher) return;
    watcher->stop();
    watcher->deleteLater();
}

// Saves the form's picture as <run>/form-shots/<name>.png and returns the path.
inline std::string SaveShot(QWidget* form, const std::string& name)
{
    const QString path = FormShotPath(name);
    form->grab().save(path);
    return path.toStdString();
}

// True when the bar, as drawn, shows a thumb: some line across its track differs from the bare
// track, as an enabled bar of the same size shows it far from its thumb. The few lines at each
// end of the track, shaded by the arrow buttons, are not looked at.
inline bool ShowsThumb(QScrollBar* bar)
{
    const bool vertical = bar->orientation() == Qt::Vertical;
    QScrollBar reference(bar->orientation());
    reference.resize(bar->size());
    reference.setRange(0, 1000000);
    reference.setPageStep(1);
    reference.setValue(0);
    QStyleOptionSlider option;
    option.initFrom(&reference);
    option.orientation = bar->orientation();
    option.maximum = 1000000;
    option.pageStep = 1;
    if (!vertical) option.state |= QStyle::State_Horizontal;
    const QRect groove =
        reference.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &reference);
    // A bar inside a window and one of its own may be grabbed in different formats.
    const QImage bare = reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto line = [vertical](const QImage& img, int at) {
        return vertical ? img.copy(0, at, img.width(), 1) : img.copy(at, 0, 1, img.height());
    };
    const int first = (vertical ? groove.top() : groove.left()) + 4;
    const int last = (vertical ? groove.bottom() : groove.right()) - 4;
    const QImage track = line(bare, first + (last - first) * 3 / 4);
    for (int at = first; at <= last; ++at)
        if (line(shown, at) != track) return true;
    return false;
}

} // namespace formtest
