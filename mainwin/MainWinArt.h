// The pictures of the main window that travel with the program: the 16 x 16 pictures of the
// toolbar buttons and the logo at the right end of the tray.
#pragma once

#include <QImage>

#include <cstdint>

// The picture of toolbar button index (0 to 16); a blank picture for any other index.
QImage ButtonPicture(int32_t index);
// The logo, 100 x 24.
QImage LogoPicture();
