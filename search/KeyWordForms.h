// What the two keyword dialogs share: the class box and the keyword list with their labels, and
// the rows that show the tables' entries (each with its ID as the row's data, in slot order).
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QWidget;

namespace kwform {

QString Q(std::string_view s);

// "分類(&J)：" over the class box and "ｷｰﾜｰﾄﾞ(&K)：" over the keyword list, made on the form.
void MakeLists(QWidget* form, QLabel*& lblBunrui, QComboBox*& cboBunrui, QLabel*& lblKeyWord, QListWidget*& lstKeyWord);
// Appends every class under its name; the number appended.
int32_t AddClasses(QComboBox* box);
// The list emptied and filled with the class's keywords (a negative class: all), the first row
// current; with `ticked`, each row has a tick box, ticked when its ID is in the set.
void FillKeyWords(QListWidget* list, int32_t BunruiID, const std::vector<int32_t>* ticked = nullptr);

} // namespace kwform
