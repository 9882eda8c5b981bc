// Qt's own texts in Japanese: the buttons, labels and menus of the stock dialogs (the file
// dialog, the message box's standard buttons) come from the translation catalogue that Qt ships,
// "qtbase_ja.qm" in Qt's translations folder. Both programs install it at start.
#pragma once

#include <string>

namespace platform {

// Installs Qt's Japanese catalogue into the running application; true when it was found and
// installed (a second call keeps the one installed). Without the catalogue the stock dialogs
// keep Qt's English texts.
bool InstallQtTranslations();
// Takes the catalogue out again (tests).
void RemoveQtTranslations();
// Where the catalogue is looked for.
std::string QtTranslationsFile();

} // namespace platform
