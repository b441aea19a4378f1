// Where a session's link thread comes from: a program's device link (device_link.h), or a link
// thread its caller made and owns (a benchmark, the soak, a test). Each session has its own.
#pragma once

#include "link/usb_thread.h"

namespace qrt {

class LinkSource {
public:
    virtual ~LinkSource() = default;

    // A demonstration build would reach a device through a driver: no link thread may be
    // started and nothing sent. Decided before anything is loaded or opened.
    virtual bool Refused() const = 0;
    // The link thread over the device, created suspended; the session sets its priority and
    // starts it. Null when there is none (refused, or no driver could be made).
    virtual USBThread* CreateThread() = 0;
    // The link reaches the built-in simulated device, not a real one: a face says so.
    virtual bool Simulated() const { return false; }
};

// A link thread its caller made, keeps and stops itself.
class GivenLink final : public LinkSource {
public:
    explicit GivenLink(USBThread& link) : m_link(link) {}
    bool Refused() const override { return false; }
    USBThread* CreateThread() override { return &m_link; }

private:
    USBThread& m_link;
};

}  // namespace qrt
