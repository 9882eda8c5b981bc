/*
 * Keeps a never-null pointer to the current run log binding, which it does not own.
 */
#include "RunLogLink.h"

namespace {
RunLogStandIn gStandIn;
RunLogLink* gLink = &gStandIn;
} // namespace

RunLogLink& RunLogBinding() { return *gLink; }

RunLogLink* SetRunLogBinding(RunLogLink* link)
{
    RunLogLink* old = gLink;
    gLink = link ? link : &gStandIn;
    return old;
}
