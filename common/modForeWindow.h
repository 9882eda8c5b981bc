// Window stacking: to the front, always on top, and back to normal.
#pragma once

class QWidget;

// Brings the window to the front (and gives it the focus), leaving it not topmost.
void WindowToFront(QWidget* window);
// Keeps the window above every other window.
void SetTopMost(QWidget* window);
// Ends SetTopMost.
void ResetTopMost(QWidget* window);
