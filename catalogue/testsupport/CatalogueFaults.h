// Faults of the catalogue's saves for tests. Only the test build of the files that save
// (CatalogueCommit.cpp, modDataBase.cpp and modBackup.cpp compiled with KAVREL_TEST_HOOKS, see
// cmake/KavrelTestHooks.cmake) has them: programs whose target sets the KAVREL_TEST_HOOKS
// property link that build, while kavrel and retouch link the plain one, which holds neither
// these calls nor any check of them.
#pragma once

// The next CommitFiles fails with EIO before its n-th rename, counted from 1, once.
void FailCommitAtRename(int n);
// The next save attempt fails while writing file `index` (0 "Kavrel.dat" .. 5 "KavrelP.dat"),
// once; -1 clears it.
void FailNextDataBaseWrite(int index);
// The next backup fails with this error number once its head and records went to the target
// (0 clears it).
void FailNextBackupWrite(int error);
