#pragma once

#include <memory>

struct AvahiPoll;

namespace tavrin {

// Runs the Avahi client library on the Qt event loop of the thread that makes
// it: Avahi's watches become socket notifiers and its timeouts single-shot
// timers, so DNS-SD callbacks arrive like any other Qt event.
class AvahiQtPoll {
public:
    AvahiQtPoll();
    ~AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll &) = delete;
    AvahiQtPoll &operator=(const AvahiQtPoll &) = delete;

    const AvahiPoll *api() const { return m_api.get(); }

private:
    std::unique_ptr<AvahiPoll> m_api;
};

} // namespace tavrin
