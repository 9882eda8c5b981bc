// The database menu's backup and restore: the questions, the file dialog and the hourglass
// around the catalogue's backup (catalogue/backup/modBackup.h), and the panes rebuilt after a
// restore.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

// The chosen backup path, "" when cancelled; Flg 1 the save dialog, 0 the open dialog; fnm is
// the name offered. With the backup filter chosen, ".kbk" is added to a name without it.
std::string BkupSelect(QWidget* hWnd, const std::string& fnm, int32_t Flg);
// "バックアップ" and "バックアップから復元" of the database menu.
void mnuDBBackup_Click();
void mnuDBRollback_Click();
