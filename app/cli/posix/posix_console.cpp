// The command line's console on Linux: the locale's language and character set.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/cli/cli_system.h"
#include "app/cli/posix/terminal_text.h"

namespace cli_system {

void prepareProcess() {
    // Descriptors 0, 1 and 2 left closed by whoever started us would be handed
    // out by the next opens: a receiver's node opened as descriptor 2 would get
    // our messages as output reports. /dev/null stands in for them.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDWR) != fd) std::_Exit(1);
    // A reader that went away costs us our output, not the outcome's status.
    signal(SIGPIPE, SIG_IGN);
}

bool usersLanguageIsChinese() { return terminal::chineseMessages(); }

void writeForUser(FILE* out, const std::string& utf8) { std::fputs(terminal::inTerminalCharset(utf8).c_str(), out); }

void writeDocument(FILE* out, const std::string& utf8) {
    if (isatty(fileno(out)))
        writeForUser(out, utf8);
    else
        std::fputs(utf8.c_str(), out);
}

}  // namespace cli_system
