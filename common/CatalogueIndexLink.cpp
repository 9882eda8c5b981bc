#include "CatalogueIndexLink.h"

namespace {
CatalogueIndexStandIn gStandIn;
CatalogueIndexLink* gLink = &gStandIn;
} // namespace

CatalogueIndexLink& CatalogueIndex() { return *gLink; }

CatalogueIndexLink* SetCatalogueIndex(CatalogueIndexLink* link)
{
    CatalogueIndexLink* old = gLink;
    gLink = link ? link : &gStandIn;
    return old;
}
