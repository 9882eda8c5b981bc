// What a person reads in a window, for tests that look at the texts a window shows: its title,
// the texts of its labels, buttons, boxes, lists and menus, and their tool tips.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::string> ShownTexts(const QWidget* window)
{
    std::vector<std::string> out;
    const auto add = [&out](const QString& s) {
        if (!s.isEmpty()) out.push_back(s.toStdString());
    };
    add(window->windowTitle());
    QList<const QWidget*> widgets{window};
    for (const QWidget* w : window->findChildren<const QWidget*>()) widgets.push_back(w);
    for (const QWidget* w : widgets) {
        add(w->toolTip());
        if (const auto* l = qobject_cast<const QLabel*>(w)) add(l->text());
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) add(b->text());
        if (const auto* e = qobject_cast<const QLineEdit*>(w)) add(e->text());
        if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) add(e->toPlainText());
        if (const auto* e = qobject_cast<const QTextEdit*>(w)) add(e->toPlainText());
        if (const auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
        if (const auto* l = qobject_cast<const QListWidget*>(w))
            for (int i = 0; i < l->count(); ++i) add(l->item(i)->text());
        for (const QAction* a : w->actions()) add(a->text());
    }
    for (const QAction* a : window->findChildren<const QAction*>()) add(a->text());
    return out;
}

// "X:\" or "X:/" after no letter or digit: a path in the programs' own drive-letter form.
inline bool HasDriveLetterPath(std::string_view text)
{
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (!letter(text[i]) || text[i + 1] != ':' || (text[i + 2] != '\\' && text[i + 2] != '/')) continue;
        if (i > 0 && (letter(text[i - 1]) || (text[i - 1] >= '0' && text[i - 1] <= '9'))) continue;
        return true;
    }
    return false;
}

// The shown texts that hold a drive-letter path (none, for a window that speaks host paths).
inline std::vector<std::string> DriveLetterTexts(const QWidget* window)
{
    std::vector<std::string> found;
    for (std::string& t : ShownTexts(window))
        if (HasDriveLetterPath(t)) found.push_back(std::move(t));
    return found;
}
