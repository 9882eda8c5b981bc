#include "SystemColors.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace platform {

namespace {

struct SysColorRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The palette role that plays each system colour's part, by index.
bool RoleOf(int32_t index, SysColorRole& out)
{
    using P = QPalette;
    switch (index) {
    case 0: out = {P::Active, P::Button}; return true;           // scroll bar
    case 1: out = {P::Active, P::Window}; return true;           // desktop
    case 2: out = {P::Active, P::Highlight}; return true;        // active caption
    case 3: out = {P::Inactive, P::Highlight}; return true;      // inactive caption
    case 4: out = {P::Active, P::Window}; return true;           // menu
    case 5: out = {P::Active, P::Base}; return true;             // window
    case 6: out = {P::Active, P::Shadow}; return true;           // window frame
    case 7: out = {P::Active, P::WindowText}; return true;       // menu text
    case 8: out = {P::Active, P::Text}; return true;             // window text
    case 9: out = {P::Active, P::HighlightedText}; return true;  // caption text
    case 10: out = {P::Active, P::Mid}; return true;             // active border
    case 11: out = {P::Inactive, P::Mid}; return true;           // inactive border
    case 12: out = {P::Active, P::Dark}; return true;            // application workspace
    case 13: out = {P::Active, P::Highlight}; return true;       // highlight
    case 14: out = {P::Active, P::HighlightedText}; return true; // highlighted text
    case 15: out = {P::Active, P::Button}; return true;          // button face
    case 16: out = {P::Active, P::Dark}; return true;            // button shadow
    case 17: out = {P::Disabled, P::Text}; return true;          // grey text
    case 18: out = {P::Active, P::ButtonText}; return true;      // button text
    case 19: out = {P::Inactive, P::HighlightedText}; return true; // inactive caption text
    case 20: out = {P::Active, P::Light}; return true;           // button highlight
    case 21: out = {P::Active, P::Shadow}; return true;          // 3-D dark shadow
    case 22: out = {P::Active, P::Midlight}; return true;        // 3-D light
    case 23: out = {P::Active, P::ToolTipText}; return true;     // tool-tip text
    case 24: out = {P::Active, P::ToolTipBase}; return true;     // tool-tip background
    case 26: out = {P::Active, P::Link}; return true;            // hot-tracked item
    case 27: out = {P::Active, P::Highlight}; return true;       // gradient of the active caption
    case 28: out = {P::Inactive, P::Highlight}; return true;     // gradient of the inactive caption
    case 29: out = {P::Active, P::Highlight}; return true;       // menu highlight
    case 30: out = {P::Active, P::Window}; return true;          // menu bar
    default: return false;
    }
}

} // namespace

uint32_t GetSysColor(int32_t index)
{
    SysColorRole r;
    if (!RoleOf(index, r)) return 0;
    const QColor c = QGuiApplication::palette().color(r.group, r.role);
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

uint32_t ResolveColor(int32_t color)
{
    const uint32_t v = static_cast<uint32_t>(color);
    if (color < 0) return GetSysColor(static_cast<int32_t>(v & 0xFFFFFF));
    return v & 0xFFFFFF;
}

} // namespace platform
