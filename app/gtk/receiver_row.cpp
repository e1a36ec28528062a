#include "app/gtk/receiver_row.h"

#include "app/gtk/gtk_texts.h"

#include <system_error>

namespace {

void setAccessibleLabel(Gtk::Widget& widget, const Glib::ustring& text) {
    Glib::Value<Glib::ustring> label;
    label.init(Glib::Value<Glib::ustring>::value_type());
    label.set(text);
    widget.update_property(Gtk::Accessible::Property::LABEL, label);
}

}  // namespace

ReceiverRow::ReceiverRow(std::string path, const Glib::ustring& name)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6), path_(std::move(path)) {
    name_.set_text(name);
    name_.set_hexpand(true);
    name_.set_xalign(0);
    clear_.set_label(tr(CLEAR_BUTTON_WORD.english));
    // Every row's button reads the same: a screen reader says whose it is.
    setAccessibleLabel(clear_, tr(CLEAR_BUTTON_WORD.english) + " — " + name);
    clear_.signal_clicked().connect(sigc::mem_fun(*this, &ReceiverRow::startClear));
    mark_.add_css_class("success-mark");
    mark_.set_visible(false);
    result_.set_wrap(true);
    result_.set_max_width_chars(40);
    result_.set_xalign(0);
    result_.set_visible(false);  // until there is an outcome
    line_.append(name_);
    line_.append(clear_);
    line_.append(mark_);
    append(line_);
    append(result_);
}

ReceiverRow::~ReceiverRow() {
    if (clearing_.joinable()) clearing_.join();
}

void ReceiverRow::setAttached(bool attached) {
    attached_ = attached;
    clear_.set_sensitive(attached_ && !running_);
}

void ReceiverRow::startClear() {
    if (running_) return;
    mark_.set_visible(false);
    result_.set_visible(false);
    try {
        clearing_ = std::thread([this] {
            runClearPairing(posted_, hDev_, path_);
            posted_.post([this] { clearEnded(); });
        });
    } catch (const std::system_error& refused) {
        // Nothing runs, so nothing keeps the window open; the button stays.
        result_.set_text(threadRefusedText(refused.what()));
        result_.set_visible(true);
        return;
    }
    // Only a clear that runs holds the window open (clearEnded comes from
    // the main loop, after this).
    running_ = true;
    clear_.set_sensitive(false);
}

void ReceiverRow::clearEnded() {
    clearing_.join();
    running_ = false;
    clear_.set_sensitive(attached_);
    ended_.emit();
}

void ReceiverRow::showSuccessMark(bool shown) { mark_.set_visible(shown); }

void ReceiverRow::setSuccessText(const char* utf8) { mark_.set_text(shownSystemText(utf8)); }

void ReceiverRow::setResultText(const char* utf8) {
    const Glib::ustring text = shownSystemText(utf8);
    result_.set_text(text);
    result_.set_visible(!text.empty());
}
