#include "FormSettingsLink.h"

namespace {
FormSettingsStandIn gStandIn;
FormSettingsLink* gLink = &gStandIn;
} // namespace

FormSettingsLink& FormSettings() { return *gLink; }

FormSettingsLink* SetFormSettings(FormSettingsLink* link)
{
    FormSettingsLink* old = gLink;
    gLink = link ? link : &gStandIn;
    return old;
}
