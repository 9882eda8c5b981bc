// What the image manager's program gives its main window of the folders built after it: the
// entry points of the dialogs its commands open.
#pragma once

class fomKavrel;

// Fills DialogEntries() with the dialogs the program has: the three searches (acting on w's
// tree and list, so w outlives the entries) and the keyword assignment and setup of search/, the batch rename, conversion and HTML album of tools/, the
// print dialog and printer setup of print/, the options and version windows; then the window's
// menu items follow them.
void FillDialogEntries(fomKavrel& w);
