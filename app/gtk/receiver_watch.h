// Which receivers are attached, kept up to date from the library's hot-plug
// monitor inside the window's main loop.
#pragma once

#include <glibmm/main.h>
#include <sigc++/signal.h>

#include <map>
#include <string>

#include "veltrix/monitor.h"

class ReceiverWatch {
public:
    struct Receiver {
        std::string node;  // "/dev/hidraw4"
        std::string name;  // the device's product string, else VVVV:PPPP
    };

    ReceiverWatch();
    ~ReceiverWatch();
    ReceiverWatch(const ReceiverWatch&) = delete;
    ReceiverWatch& operator=(const ReceiverWatch&) = delete;

    // False when no monitor could be made; whyNot() says why.
    bool watching() const { return monitor_ != nullptr; }
    const std::string& whyNot() const { return whyNot_; }
    // By device path: those this process may open, and those it may not.
    const std::map<std::string, Receiver>& openable() const { return openable_; }
    const std::map<std::string, Receiver>& unopenable() const { return unopenable_; }

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    bool takeEvents(Glib::IOCondition);

    veltrix_monitor* monitor_ = nullptr;
    std::string whyNot_;
    sigc::connection readable_;
    std::map<std::string, Receiver> openable_;
    std::map<std::string, Receiver> unopenable_;
    sigc::signal<void()> changed_;
};
