// Texts as the window shows them: through the "veltrix" message catalogue,
// whose identifiers are English and whose Chinese catalogue gives the
// system's own texts.
#pragma once

#include <glibmm/ustring.h>

#include "app/english_texts.h"

constexpr const char* TEXT_DOMAIN = "veltrix";

// An English message identifier in the user's language.
Glib::ustring tr(const char* english);

// One of the procedure's own texts (given in Chinese, as the procedure
// passes them to its view) in the user's language.
Glib::ustring shownSystemText(const char* utf8);

// What a row or the window shows when the system refuses the clear its
// thread (a tasks limit): nothing was sent to any receiver.
Glib::ustring threadRefusedText(const char* why);

// Binds the catalogue, found beside the program (PREFIX/bin/../share/locale),
// so that an installed program and one run from the build tree both find theirs.
void bindCatalogue();
