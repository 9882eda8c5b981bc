// What the keyword dialogs' tests share: the default catalogue with a few files carrying
// keywords, scripted message boxes, a recording picture list, and readers of the lists.
#pragma once

#include "IPicList.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "modDataBase.h"
#include "modKeyWordCtrl.h"

#include "../../common/tests/FormTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwtest {

inline std::string S(const QString& q) { return q.toStdString(); }

inline std::vector<std::string> Texts(const QComboBox* c)
{
    std::vector<std::string> out;
    for (int i = 0; i < c->count(); ++i) out.push_back(S(c->itemText(i)));
    return out;
}

inline std::vector<std::string> Texts(const QListWidget* l)
{
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(S(l->item(i)->text()));
    return out;
}

inline std::vector<std::string> Ticked(const QListWidget* l)
{
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->checkState() == Qt::Checked) out.push_back(S(l->item(i)->text()));
    return out;
}

// Chooses the class in the form's box as a user does: the box focused, the arrow key pressed
// until it shows.
template <class Form>
void ChooseClass(Form& f, int index)
{
    f.cboBunrui->setFocus();
    while (f.cboBunrui->currentIndex() < index) QTest::keyClick(f.cboBunrui, Qt::Key_Down);
    while (f.cboBunrui->currentIndex() > index) QTest::keyClick(f.cboBunrui, Qt::Key_Up);
}

// Text typed as an input method commits it (Japanese has no key of its own), over the selection.
inline void Type(QWidget* w, const QString& text)
{
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}

// The keyword IDs of a class (negative: all) in list order.
inline std::vector<int32_t> ClassKeys(int32_t bunrui)
{
    std::vector<int32_t> ids;
    ids.resize(static_cast<size_t>(ListKeyWord(bunrui, ids)));
    return ids;
}

// The keyword lists of the file-info records, slot by slot.
inline std::vector<std::vector<int32_t>> FileKeys()
{
    std::vector<std::vector<int32_t>> out;
    for (int32_t i = 0; i < FileInfoDB.Data.Count; ++i) {
        const FileInfoRec& r = FileInfoDB.Data.Recs[static_cast<size_t>(i)];
        out.emplace_back(r.KeyIDs.Items.begin(), r.KeyIDs.Items.begin() + r.KeyCount);
    }
    return out;
}

class KeyWordDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
        InitDataBaseRec(DataBase);
        // Three files: {3, 0, 5}, {6} and {4, 4}.
        InitFileInfoDB(FileInfoDB);
        const std::vector<std::vector<int32_t>> keys = {{3, 0, 5}, {6}, {4, 4}};
        FileInfoDB.Data.Count = static_cast<int32_t>(keys.size());
        FileInfoDB.Data.Recs.ReDim(keys.size() + 1);
        for (size_t i = 0; i < keys.size(); ++i) {
            FileInfoRec& r = FileInfoDB.Data.Recs[i];
            r.FID = static_cast<int32_t>(i) + 10;
            r.KeyCount = static_cast<int32_t>(keys[i].size());
            r.KeyIDs.ReDim(keys[i].size() + 1);
            for (size_t k = 0; k < keys[i].size(); ++k) r.KeyIDs[k] = keys[i][k];
        }
        FileInfoDB.Data.Recs[keys.size()].FID = -1;
        platform::SetMessageBoxService(&box);
        SetPicList(&list);
    }
    void TearDown() override
    {
        platform::SetMessageBoxService(nullptr);
        SetPicList(nullptr);
        InitDataBaseRec(DataBase);
        InitFileInfoDB(FileInfoDB);
    }

    // A fresh start inside one test, for each case of a table.
    void Reset()
    {
        TearDown();
        box = platform::ScriptedMessageBox();
        list = RecordingPicList();
        SetUp();
    }

    platform::ScriptedMessageBox box;
    RecordingPicList list;
};

} // namespace kwtest
