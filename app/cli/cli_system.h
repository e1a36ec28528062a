// What the command line needs of the system it runs on, one file of each per
// system (posix/, win32/): the user's language and console, names of devices
// that only this system has, why a receiver cannot be opened, and waiting for
// a receiver to be plugged in. Everything else of the command line is the
// same on every system and reaches receivers through the library's C API.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace cli_system {

// Before anything else: standard handles that are missing or broken pipes
// must not cost the outcome (see the files per system).
void prepareProcess();

// Whether the user's language is Chinese: the locale on Linux, the user's UI
// language on Windows.
bool usersLanguageIsChinese();

// UTF-8 text as the user's console shows it: Linux converts it to the
// terminal's character set; Windows writes a console through its wide-text
// call (any code page), and anything else (a pipe, a file) gets UTF-8.
void writeForUser(FILE* out, const std::string& utf8);

// A JSON document, UTF-8 by definition: a console shows it as
// writeForUser shows text (the characters read right), anything else (a
// pipe, a file) gets its UTF-8 bytes whatever the locale, for the programs
// that read it.
void writeDocument(FILE* out, const std::string& utf8);

// A name of a device that is not a device path: on Linux a /dev/hidrawN node
// or a link to one (relative names resolved as the shell would), given as the
// device path of the node's vendor-defined interface, else of its first. ""
// and `problem` set when it leads to no HID interface.
std::string devicePathOfName(const std::string& name, std::string* problem);

// One line on standard error naming receivers that are attached but may not be
// opened, and what to do (Linux's udev rule); nothing elsewhere. With `said`,
// nodes in it are passed over and those named are added.
void hintUnopenableReceivers(std::set<std::string>* said = nullptr);

// Ctrl-C (and on Linux SIGTERM; on Windows Ctrl-Break) while receivers are
// cleared: from this call on, the first one only asks the run to start no
// further clear, and a clear under way runs to its end (never cut in half);
// a second ends the process at once, as shells expect.
void takeStopRequests();
// 0 while no stop was asked; after one, the status a run that left
// receivers untouched ends with: 130 for Ctrl-C (Ctrl-Break too), 143 for
// SIGTERM, as shells report a program the signal ended.
int stopStatus();

// Receivers' interfaces arriving, and Ctrl-C: from the moment it is made
// (before the first look, so nothing plugged in is missed) Ctrl-C no longer
// ends the process; it ends a wait, and a clear that has begun runs to its end.
class ArrivalWait {
public:
    // A wait of at most `seconds` from now (negative: no limit), kept by the
    // system's own clock.
    explicit ArrivalWait(int seconds);
    ~ArrivalWait();
    ArrivalWait(const ArrivalWait&) = delete;
    ArrivalWait& operator=(const ArrivalWait&) = delete;

    // Why arrivals cannot be waited for; "" when they can.
    const std::string& problem() const;
    // True when an interface may have arrived or become openable (look
    // again); false when the time is up or Ctrl-C came.
    bool await();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace cli_system
