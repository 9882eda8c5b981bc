// Qt's own texts in Japanese: the buttons, labels and menus of the stock dialogs (the file
// dialog, the message box's standard buttons) come from the translation catalogue that Qt ships,
// "qtbase_ja.qm" in Qt's translations folder; the type descriptions of the MIME database, the
// names of desktop entries and Qt's month and day names follow the program's default locale,
// which is Japanese whatever the user's environment says (the programs speak only Japanese).
// Both programs install both at start, before any other thread runs.
#pragma once

#include <string>

namespace platform {

// Makes Japanese the application's default locale and installs Qt's Japanese catalogue into the
// running application; true when the catalogue was found and installed (a second call keeps the
// one installed). Without the catalogue the stock dialogs keep Qt's English texts; the locale
// is Japanese all the same.
bool InstallQtTranslations();
// Takes the catalogue out again and gives back the default locale that was there before
// (tests).
void RemoveQtTranslations();
// Where the catalogue is looked for.
std::string QtTranslationsFile();

} // namespace platform
