// veltrix-gtk: the clear-pairing window for the Linux desktop. One instance
// per session: a second start presents the first window.
#include <clocale>
#include <cstdio>

#include "app/gtk/gtk_texts.h"
#include "app/gtk/veltrix_window.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    bindCatalogue();
    auto app = Gtk::Application::create(APP_ID);
    app->signal_activate().connect([&app] {
        if (Gtk::Window* shown = app->get_active_window()) {
            shown->present();
            return;
        }
        auto* window = new VeltrixWindow();
        app->add_window(*window);
        window->signal_hide().connect([window] { delete window; });
        window->present();
    });
    app->set_accel_for_action("win.about", "F1");
    app->add_main_option_entry(Gio::Application::OptionType::BOOL, "version", 'V',
                               tr(N_("Print the version and exit")));
    app->signal_handle_local_options().connect(
        [](const Glib::RefPtr<Glib::VariantDict>& options) {
            if (!options->contains("version")) return -1;  // go on
            std::printf("veltrix-gtk %s\n", VELTRIX_VERSION);
            return 0;
        },
        false);
    return app->run(argc, argv);
}
