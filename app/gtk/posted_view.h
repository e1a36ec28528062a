// The procedure's view for a window whose procedure runs on a thread of its
// own: every call is carried over to the interface thread and applied there,
// in order, so the window keeps drawing and answering during a receiver's
// waits. Only the pause happens where it is asked for, on the procedure's
// thread.
#pragma once

#include <glibmm/dispatcher.h>

#include <deque>
#include <functional>
#include <mutex>

#include "app/clear_pairing.h"

class PostedView final : public ClearPairingView {
public:
    // `target` is the interface thread's view; it must outlive this object.
    explicit PostedView(ClearPairingView& target);

    void enableButton(bool enabled) override;
    void showSuccessMark(bool shown) override;
    void setSuccessText(const char* utf8) override;
    void setResultText(const char* utf8) override;
    void wait(uint32_t ms) override;

    // Runs `step` on the interface thread after everything posted before it.
    void post(std::function<void()> step);

private:
    void applyPosted();

    ClearPairingView& target_;
    Glib::Dispatcher dispatcher_;  // made on the interface thread
    std::mutex lock_;
    std::deque<std::function<void()>> steps_;
};
