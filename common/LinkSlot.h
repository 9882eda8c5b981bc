// The slot of a seam: the binding a later folder installs, and the stand-in that answers until
// it does (and again after it is taken away).
#pragma once

template <class Link, class StandIn>
class LinkSlot {
public:
    constexpr LinkSlot() = default;
    LinkSlot(const LinkSlot&) = delete;
    LinkSlot& operator=(const LinkSlot&) = delete;

    Link& Get() const { return *link_; }
    // Installs link (nullptr: the stand-in again) and returns the one it replaces.
    Link* Set(Link* link)
    {
        Link* old = link_;
        link_ = link ? link : &standIn_;
        return old;
    }

private:
    StandIn standIn_;
    Link* link_ = &standIn_;
};
