// The shared dialogs (the memo editor's placement, the debug window's log mode and line limit)
// read and change their values of the settings record through an interface of their own, since
// they live in a folder below the catalogue store. This binds that interface to the program's
// record, so that the values reach the settings store with the record's save at exit.
#pragma once

// Installs the binding over the program's `Settings`; called once at start-up, before any of
// those dialogs opens.
void BindFormSettings();
