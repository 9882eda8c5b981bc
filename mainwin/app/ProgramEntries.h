// What the image manager's program gives its main window of the folders built after it: the
// entry points of the dialogs its commands open.
#pragma once

class fomKavrel;

// Fills DialogEntries() with the dialogs the program has: the batch rename, conversion and HTML
// album of tools/, the keyword assignment and setup of search/.
void FillDialogEntries(fomKavrel& w);
