// The image manager program, Kavrel.
#include "CatalogueState.h"
#include "ProgramEntries.h"
#include "fomKavrel.h"
#include "modPTemp.h"

int main(int argc, char** argv)
{
    return KavrelMain(argc, argv, [](fomKavrel& w) {
        // The print templates that ship with the program, where the catalogue's start-up put
        // the program folder's template folder.
        InstallDefaultPTemps(PTempPath);
        FillDialogEntries(w);
    });
}
