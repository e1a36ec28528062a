// Marks a text for xgettext (po/) without translating it where it stands: the
// desktop window's catalogues translate it where it is shown.
#pragma once

#define N_(text) text
