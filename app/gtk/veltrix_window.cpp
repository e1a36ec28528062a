#include "app/gtk/veltrix_window.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "app/gtk/gtk_texts.h"
#include "app/english_texts.h"
#include "app/listed_receivers.h"
#include "app/permission_hint.h"
#include "sdk/sm4_setting.h"

namespace {

// The success mark's blue is the Windows dialog's (pure blue).
constexpr const char* STYLE =
    ".success-mark { color: #0000ff; font-size: 150%; font-weight: bold; }"
    ".receivers { opacity: 0.75; }";

// What the window says when receivers are attached that this user may not
// open: the command line's hint, in the user's language.
Glib::ustring permissionHintText(const ReceiverWatch& watch) {
    PermissionHint hint = findUnopenableReceivers();
    if (hint.nodes.empty())  // gone, or allowed, since the monitor looked: name what it saw
        for (const auto& [path, receiver] : watch.unopenable())
            hint.nodes += (hint.nodes.empty() ? "" : " ") + receiver.node;
    const HintWords words = hintWords(hint);
    Glib::ustring text = withValue(tr(words.leadEnglish).c_str(), hint.nodes) + ": " + tr(words.remedyEnglish);
    if (words.ruleNoteEnglish != nullptr) text += withValue(tr(words.ruleNoteEnglish).c_str(), hint.ruleFile);
    return text;
}

// A label shows only with text: an empty one would be read out by a screen
// reader by its type's name.
void setShownText(Gtk::Label& label, const Glib::ustring& text) {
    label.set_text(text);
    label.set_visible(!text.empty());
}

}  // namespace

VeltrixWindow::VeltrixWindow() {
    set_title(tr(CAPTION_WORD.english));
    set_icon_name(APP_ID);
    set_resizable(false);

    auto css = Gtk::CssProvider::create();
    css->load_from_data(STYLE);
    Gtk::StyleContext::add_provider_for_display(get_display(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    auto header = Gtk::make_managed<Gtk::HeaderBar>();
    auto about = Gtk::make_managed<Gtk::Button>();
    about->set_icon_name("help-about-symbolic");
    about->set_tooltip_text(tr(ABOUT_TITLE_WORD.english));
    Glib::Value<Glib::ustring> aboutName;
    aboutName.init(Glib::Value<Glib::ustring>::value_type());
    aboutName.set(tr(ABOUT_TITLE_WORD.english));
    about->update_property(Gtk::Accessible::Property::LABEL, aboutName);
    about->set_action_name("win.about");
    header->pack_end(*about);
    set_titlebar(*header);

    layout_.set_margin(18);
    result_.set_justify(Gtk::Justification::CENTER);
    result_.set_wrap(true);
    result_.set_max_width_chars(40);
    result_.set_visible(false);  // until there is an outcome
    clear_.set_label(tr(CLEAR_BUTTON_WORD.english));
    clear_.signal_clicked().connect(sigc::mem_fun(*this, &VeltrixWindow::startClear));
    mark_.add_css_class("success-mark");
    mark_.set_visible(false);
    row_.set_halign(Gtk::Align::CENTER);
    row_.append(clear_);
    row_.append(mark_);
    receivers_.add_css_class("receivers");
    receivers_.set_wrap(true);
    receivers_.set_max_width_chars(40);
    receivers_.set_justify(Gtk::Justification::CENTER);
    setting_.set_wrap(true);
    setting_.set_max_width_chars(40);
    setting_.set_justify(Gtk::Justification::CENTER);
    // Said as every program of ours says it: the receivers would not
    // understand us with a key we could not use.
    const char* problem = sm4Setting().problem;
    setShownText(setting_, problem == nullptr ? "" : withValue(tr(SETTING_UNUSABLE_ENGLISH).c_str(), problem));
    Glib::Value<Glib::ustring> rowsName;
    rowsName.init(Glib::Value<Glib::ustring>::value_type());
    rowsName.set(tr(N_("Receivers")));
    rowsBox_.update_property(Gtk::Accessible::Property::LABEL, rowsName);
    rowsBox_.set_visible(false);
    layout_.append(result_);
    layout_.append(row_);
    layout_.append(rowsBox_);
    layout_.append(receivers_);
    layout_.append(setting_);
    set_child(layout_);
    // Enter presses the button, as in the dialog.
    set_default_widget(clear_);
    clear_.grab_focus();

    add_action("about", sigc::mem_fun(*this, &VeltrixWindow::showAbout));
    watch_.signalChanged().connect(sigc::mem_fun(*this, &VeltrixWindow::showReceivers));
    signal_close_request().connect(sigc::mem_fun(*this, &VeltrixWindow::onCloseRequest), false);
    showReceivers();
}

VeltrixWindow::~VeltrixWindow() {
    rearrange_.disconnect();
    if (clearing_.joinable()) clearing_.join();
}

void VeltrixWindow::showReceivers() {
    bool canClear = false;
    Glib::ustring line;
    std::vector<std::string> rowPaths;
    if (!watch_.watching()) {
        // Without a monitor the button stays, and the clear looks for itself.
        canClear = true;
        line = Glib::ustring::compose(tr(N_("Receivers are not watched (%1): the button looks for one when pressed.")),
                                      watch_.whyNot());
    } else if (watch_.openable().size() >= 2) {
        // Several: a row each, in the listing's order (any the listing
        // missed after them).
        for (const ListedReceiver& listed : listedReceivers())
            if (watch_.openable().count(listed.path) != 0) rowPaths.push_back(listed.path);
        for (const auto& [path, receiver] : watch_.openable())
            if (std::find(rowPaths.begin(), rowPaths.end(), path) == rowPaths.end()) rowPaths.push_back(path);
    } else if (!watch_.openable().empty()) {
        canClear = true;
        const ReceiverWatch::Receiver& receiver = watch_.openable().begin()->second;
        line = Glib::ustring::compose(tr(N_("Receiver: %1 (%2)")), receiver.name, receiver.node);
    } else if (!watch_.unopenable().empty()) {
        line = permissionHintText(watch_);
    } else {
        line = tr(N_("Plug in the receiver"));
    }
    arrangeRows(rowPaths);
    // The one-receiver window's button and result line, unless rows stand in their place.
    const bool single = rowPaths.empty() || running_;
    row_.set_visible(single);
    if (!single) result_.set_visible(false);
    setShownText(receivers_, line);
    clear_.set_sensitive(canClear && !running_);
    // The receivers come in from the main loop's first turns: the button
    // takes the focus it was given at the start once it can take it.
    if (focusButtonWhenReady_ && clear_.get_sensitive() && clear_.get_visible()) {
        clear_.grab_focus();
        focusButtonWhenReady_ = false;
    }
}

void VeltrixWindow::arrangeRows(const std::vector<std::string>& paths) {
    std::vector<std::unique_ptr<ReceiverRow>> arranged;
    for (const std::string& path : paths) {
        auto found = std::find_if(rows_.begin(), rows_.end(), [&](const auto& row) { return row && row->path() == path; });
        if (found != rows_.end()) {
            arranged.push_back(std::move(*found));
        } else {
            const ReceiverWatch::Receiver& receiver = watch_.openable().at(path);
            arranged.push_back(std::make_unique<ReceiverRow>(
                path, Glib::ustring::compose(tr(N_("Receiver: %1 (%2)")), receiver.name, receiver.node)));
            arranged.back()->signalEnded().connect(sigc::mem_fun(*this, &VeltrixWindow::rowEnded));
        }
        arranged.back()->setAttached(true);
    }
    // A receiver gone while its clear runs keeps its row until the outcome.
    for (auto& row : rows_) {
        if (!row) continue;
        if (row->running()) {
            row->setAttached(false);
            arranged.push_back(std::move(row));
        } else {
            rowsBox_.remove(*row);
        }
    }
    // A row is moved only when it is out of place. One taken out and put back
    // drops a press of its button still under way (Enter or a screen reader's
    // press clicks 250 ms later, unless the button is unrealized meanwhile),
    // and is a new node to a screen reader, the one read before gone.
    Gtk::Widget* previous = nullptr;
    for (const auto& row : arranged) {
        const bool inPlace = row->get_parent() != nullptr && row->get_prev_sibling() == previous;
        if (!inPlace) {
            if (row->get_parent() != nullptr) rowsBox_.remove(*row);
            if (previous != nullptr)
                rowsBox_.insert_child_after(*row, *previous);
            else
                rowsBox_.insert_child_at_start(*row);
        }
        previous = row.get();
    }
    rows_ = std::move(arranged);
    rowsBox_.set_visible(!rows_.empty());
}

void VeltrixWindow::rowEnded() {
    // Rearranged once the row's own signal has returned: it may leave then.
    rearrange_.disconnect();
    rearrange_ = Glib::signal_idle().connect([this] {
        showReceivers();
        if (closeWhenDone_ && !anyClearRunning()) close();
        return false;
    });
}

bool VeltrixWindow::anyClearRunning() const {
    if (running_) return true;
    return std::any_of(rows_.begin(), rows_.end(), [](const auto& row) { return row->running(); });
}

void VeltrixWindow::startClear() {
    if (running_) return;
    // The thread of the clear before has been joined: clearEnded does that
    // before the button can come back.
    try {
        clearing_ = std::thread([this] {
            runClearPairing(posted_, hDev_);
            posted_.post([this] { clearEnded(); });
        });
    } catch (const std::system_error& refused) {
        // Nothing runs, so nothing keeps the window open; the button stays.
        setShownText(result_, threadRefusedText(refused.what()));
        return;
    }
    // Only a clear that runs holds the window open (clearEnded comes from
    // the main loop, after this).
    running_ = true;
    clear_.set_sensitive(false);
}

void VeltrixWindow::clearEnded() {
    clearing_.join();
    running_ = false;
    showReceivers();
    if (closeWhenDone_ && !anyClearRunning()) close();
}

// A clear that has begun is let finish: closing waits for its outcome (every
// row's).
bool VeltrixWindow::onCloseRequest() {
    if (!anyClearRunning()) return false;
    closeWhenDone_ = true;
    return true;
}

void VeltrixWindow::enableButton(bool) {
    // The button comes back in clearEnded, once the procedure's thread is
    // done; until then it stays insensitive whatever the procedure says.
}

void VeltrixWindow::showSuccessMark(bool shown) { mark_.set_visible(shown); }

void VeltrixWindow::setSuccessText(const char* utf8) { mark_.set_text(shownSystemText(utf8)); }

void VeltrixWindow::setResultText(const char* utf8) { setShownText(result_, shownSystemText(utf8)); }

void VeltrixWindow::showAbout() {
    if (!about_) {
        about_ = std::make_unique<Gtk::AboutDialog>();
        about_->set_transient_for(*this);
        about_->set_modal(true);
        about_->set_hide_on_close(true);
        about_->set_program_name("Veltrix");
        about_->set_version(VELTRIX_VERSION);
        about_->set_logo_icon_name(APP_ID);
        about_->set_comments(
            tr(N_("Clears the pairing data of Tavrin USB wireless receivers, so the mouse can be "
                  "paired anew.")));
        about_->set_copyright("© 2026 Veltrix developers");
        about_->set_website("https://veltrix.example.org/");
    }
    about_->present();
}
