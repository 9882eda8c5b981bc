#include "CatalogueIndexLink.h"

#include "LinkSlot.h"

namespace {
// Constant-initialised: a binding installed by another file's start-up code is never undone.
constinit LinkSlot<CatalogueIndexLink, CatalogueIndexStandIn> gSlot;
} // namespace

CatalogueIndexLink& CatalogueIndex() { return gSlot.Get(); }

CatalogueIndexLink* SetCatalogueIndex(CatalogueIndexLink* link) { return gSlot.Set(link); }
