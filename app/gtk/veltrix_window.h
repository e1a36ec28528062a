// The desktop window: the Windows dialog's button, result line and blue
// success mark, and beneath them a line that says, live, whether a receiver
// is attached. The clear runs on a thread of its own. With several receivers
// attached, a row for each takes the button's place.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <thread>
#include <vector>

#include "app/clear_pairing.h"
#include "app/gtk/posted_view.h"
#include "app/gtk/receiver_row.h"
#include "app/gtk/receiver_watch.h"

class VeltrixWindow final : public Gtk::ApplicationWindow, private ClearPairingView {
public:
    VeltrixWindow();
    ~VeltrixWindow() override;

private:
    void showAbout();

    // The procedure's view, applied on the interface thread (PostedView
    // brings the calls there).
    void enableButton(bool enabled) override;
    void showSuccessMark(bool shown) override;
    void setSuccessText(const char* utf8) override;
    void setResultText(const char* utf8) override;
    void wait(uint32_t) override {}

    void startClear();
    void clearEnded();
    void showReceivers();
    // The rows for the receivers attached (by path, in the listing's
    // order); a row whose clear runs stays until it has ended.
    void arrangeRows(const std::vector<std::string>& paths);
    void rowEnded();
    bool anyClearRunning() const;
    bool onCloseRequest();

    Gtk::Box layout_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Label result_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Button clear_;
    Gtk::Label mark_;
    Gtk::Box rowsBox_{Gtk::Orientation::VERTICAL, 12};
    std::vector<std::unique_ptr<ReceiverRow>> rows_;
    sigc::connection rearrange_;  // the rows arranged again after one's clear ended
    Gtk::Label receivers_;
    Gtk::Label setting_;  // a receivers' setting that could not be used, when there is one
    std::unique_ptr<Gtk::AboutDialog> about_;

    ReceiverWatch watch_;
    PostedView posted_{*this};
    std::thread clearing_;
    bool running_ = false;
    bool focusButtonWhenReady_ = true;  // until the button first takes the focus
    bool closeWhenDone_ = false;
    uint32_t hDev_ = 0;  // the procedure's handle, kept as the dialog keeps its member
};
