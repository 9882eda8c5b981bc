/*
 * Builds the class box and keyword list of a form and fills them from the catalogue's tables.
 * MakeLists creates the widgets, then AddClasses and FillKeyWords add rows that carry the table ID
 * as item data, so a choice can be read by ID whatever its row or caption.
 */
#include "KeyWordForms.h"

#include "modKeyWordCtrl.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include <algorithm>
#include <vector>

namespace kwform {

// The size is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The form is the parent of all four widgets and deletes them. They are not placed here; that is
// left to the caller.
void MakeLists(QWidget* form, QLabel*& lblBunrui, QComboBox*& cboBunrui, QLabel*& lblKeyWord, QListWidget*& lstKeyWord)
{
    cboBunrui = new QComboBox(form);
    cboBunrui->setObjectName(QStringLiteral("cboBunrui"));
    cboBunrui->setFixedWidth(220);
    lblBunrui = new QLabel(QString::fromUtf8("分類(&J)："), form);
    lblBunrui->setObjectName(QStringLiteral("lblBunrui"));
    // With the buddy set, Alt+J moves the focus to the box.
    lblBunrui->setBuddy(cboBunrui);

    lstKeyWord = new QListWidget(form);
    lstKeyWord->setObjectName(QStringLiteral("lstKeyWord"));
    lstKeyWord->setFixedSize(220, 250);
    lblKeyWord = new QLabel(QString::fromUtf8("ｷｰﾜｰﾄﾞ(&K)："), form);
    lblKeyWord->setObjectName(QStringLiteral("lblKeyWord"));
    lblKeyWord->setBuddy(lstKeyWord);
}

int32_t AddClasses(QComboBox* box)
{
    std::vector<int32_t> ids;
    const int32_t n = ListBunrui(ids);
    // Entries already in the box stay, so a second call would list the classes twice.
    for (int32_t i = 0; i < n; ++i) box->addItem(Q(GetBunruiName(ids[static_cast<size_t>(i)])), ids[static_cast<size_t>(i)]);
    return n;
}

void FillKeyWords(QListWidget* list, int32_t BunruiID, const std::vector<int32_t>* ticked)
{
    list->clear();
    std::vector<int32_t> ids;
    const int32_t n = ListKeyWord(BunruiID, ids);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = ids[static_cast<size_t>(i)];
        auto* item = new QListWidgetItem(Q(GetKeyWordName(id)));
        item->setData(Qt::UserRole, id);
        // A null set gives plain rows; an empty one gives tick boxes that are all clear.
        if (ticked) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const bool on = std::find(ticked->begin(), ticked->end(), id) != ticked->end();
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
        // The list takes ownership of the item; the clear() above deletes those of the last
        // filling.
        list->addItem(item);
    }
    // Making a row current does not tick it.
    if (n > 0) list->setCurrentRow(0);
}

} // namespace kwform
