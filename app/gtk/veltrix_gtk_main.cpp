// veltrix-gtk: the clear-pairing window for the Linux desktop. One instance
// per session: a second start presents the first window.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/gtk/gtk_texts.h"
#include "app/gtk/veltrix_window.h"

int main(int argc, char** argv) {
    // Answered before GTK starts, which needs a display: a version is asked
    // for from scripts and package checks as often as from a desktop.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::printf("veltrix-gtk %s\n", VELTRIX_VERSION);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    std::setlocale(LC_ALL, "");
    bindCatalogue();
    auto app = Gtk::Application::create(APP_ID);
    // The one window is main()'s: GTK removes it from the application when it
    // is closed, which ends run(), and only then is it deleted (its
    // destructor waits for a clear under way). Deleting it from one of its
    // own signals would free it while its handlers still run.
    std::unique_ptr<VeltrixWindow> window;
    app->signal_activate().connect([&app, &window] {
        if (!window) {
            window = std::make_unique<VeltrixWindow>();
            app->add_window(*window);
        }
        window->present();
    });
    app->set_accel_for_action("win.about", "F1");
    app->set_accel_for_action("window.close", "<Control>w");
    // Listed in --help; main() has answered it already.
    app->add_main_option_entry(Gio::Application::OptionType::BOOL, "version", 'V',
                               tr(N_("Print the version and exit")));
    const int status = app->run(argc, argv);
    window.reset();
    return status;
}
