// One receiver's row in the window when several are attached: its name, its
// own button, success mark and outcome line. Its clear runs on a thread of its
// own, so rows clear side by side.
#pragma once

#include <gtkmm.h>

#include <string>
#include <thread>

#include "app/clear_pairing.h"
#include "app/gtk/posted_view.h"

class ReceiverRow final : public Gtk::Box, private ClearPairingView {
public:
    // `name`: the line that names it ("Receiver: Test device (/dev/hidraw4)").
    ReceiverRow(std::string path, const Glib::ustring& name);
    ~ReceiverRow() override;
    ReceiverRow(const ReceiverRow&) = delete;
    ReceiverRow& operator=(const ReceiverRow&) = delete;

    const std::string& path() const { return path_; }
    bool running() const { return running_; }
    // A receiver no longer attached keeps its row, button off, until its
    // clear (if one runs) has ended.
    void setAttached(bool attached);
    // Emitted on the interface thread when a clear has ended.
    sigc::signal<void()>& signalEnded() { return ended_; }

private:
    void enableButton(bool) override {}
    void showSuccessMark(bool shown) override;
    void setSuccessText(const char* utf8) override;
    void setResultText(const char* utf8) override;
    void wait(uint32_t) override {}

    void startClear();
    void clearEnded();

    std::string path_;
    Gtk::Box line_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label name_;
    Gtk::Button clear_;
    Gtk::Label mark_;
    Gtk::Label result_;
    PostedView posted_{*this};
    std::thread clearing_;
    bool running_ = false;
    bool attached_ = true;
    uint32_t hDev_ = 0;
    sigc::signal<void()> ended_;
};
