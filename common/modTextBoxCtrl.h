// Line count and length limit of text boxes.
#pragma once

#include <cstdint>

class QWidget;

// Lines the box shows, wrapped lines counted (at least 1); a one-line box has 1, no box 0.
int32_t GetTextLineCount(QWidget* textBox);
// The box holds at most n characters (a multi-line box cuts what an edit adds beyond them);
// n <= 0 lifts the limit.
void SetTextLimit(QWidget* textBox, int32_t n);
