/*
 * Translates by English identifier: a Chinese text from the procedure is mapped to its English
 * first, then looked up in the catalogue that bindCatalogue binds.
 */
#include "app/gtk/gtk_texts.h"

#include <libintl.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "common/text_mark.h"

// gettext("") is the catalogue's header, not an empty text.
Glib::ustring tr(const char* english) { return english[0] == '\0' ? "" : dgettext(TEXT_DOMAIN, english); }

Glib::ustring shownSystemText(const char* utf8) {
    const char* english = englishOfSystemText(utf8);
    return english != nullptr ? tr(english) : Glib::ustring(utf8);
}

Glib::ustring threadRefusedText(const char* why) {
    return Glib::ustring::compose(tr(N_("The clear cannot start: the system refuses it a thread (%1).")), why);
}

void bindCatalogue() {
    std::string dir = VELTRIX_LOCALEDIR;
    char self[PATH_MAX];
    // readlink writes no terminator, so len bounds the string; if the call fails, the compiled-in
    // directory stays.
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len > 0) {
        std::string program(self, static_cast<size_t>(len));
        const std::string bin = program.substr(0, program.rfind('/'));
        // /opt/v/bin/veltrix gives /opt/v/bin, then /opt/v/share/locale.
        dir = bin.substr(0, bin.rfind('/')) + "/share/locale";
    }
    bindtextdomain(TEXT_DOMAIN, dir.c_str());
    bind_textdomain_codeset(TEXT_DOMAIN, "UTF-8");
}
