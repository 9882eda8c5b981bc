#include "FormSettingsLink.h"

#include "LinkSlot.h"

namespace {
// Constant-initialised: a binding installed by another file's start-up code is never undone.
constinit LinkSlot<FormSettingsLink, FormSettingsStandIn> gSlot;
} // namespace

FormSettingsLink& FormSettings() { return gSlot.Get(); }

FormSettingsLink* SetFormSettings(FormSettingsLink* link) { return gSlot.Set(link); }
