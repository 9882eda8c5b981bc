// The debug window checks and rebuilds the file and folder tables' lookup orders through an
// interface of its own, since it lives in a folder below the catalogue store. This binds that
// interface to the real tables.
#pragma once

// Installs the binding over the catalogue's file and folder tables; called once at start-up,
// before the debug window can open.
void BindCatalogueIndex();
