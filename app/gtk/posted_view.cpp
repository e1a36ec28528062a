#include "app/gtk/posted_view.h"

#include <chrono>
#include <string>
#include <thread>

PostedView::PostedView(ClearPairingView& target) : target_(target) {
    dispatcher_.connect(sigc::mem_fun(*this, &PostedView::applyPosted));
}

void PostedView::post(std::function<void()> step) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        steps_.push_back(std::move(step));
    }
    dispatcher_.emit();
}

void PostedView::applyPosted() {
    // One emission may stand for several steps; each is applied once, in
    // order. They are taken out first: a step may end the window and this
    // view with it, so nothing of this object is touched once one has run.
    std::deque<std::function<void()>> steps;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        steps.swap(steps_);
    }
    for (std::function<void()>& step : steps) step();
}

void PostedView::enableButton(bool enabled) {
    post([this, enabled] { target_.enableButton(enabled); });
}

void PostedView::showSuccessMark(bool shown) {
    post([this, shown] { target_.showSuccessMark(shown); });
}

// The texts are copied: the caller's may not outlive the call.
void PostedView::setSuccessText(const char* utf8) {
    post([this, text = std::string(utf8)] { target_.setSuccessText(text.c_str()); });
}

void PostedView::setResultText(const char* utf8) {
    post([this, text = std::string(utf8)] { target_.setResultText(text.c_str()); });
}

void PostedView::wait(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
