// The last failure of the operating system (or of a setting read from it)
// that the library met, in words a person can act on: "open /dev/hidraw3:
// Permission denied". Each thread has its own. Every public call that can
// meet one starts by forgetting the last (clearFailure), so what is there
// after a call failed is that call's, and "" says it met nothing to name.
#pragma once

namespace veltrix {

// `call` and `subject` ("open", "/dev/hidraw3") with the text of `error` (an errno).
void noteOsError(const char* call, const char* subject, int error);
// A failure that has no errno: the whole text.
void noteFailure(const char* text);
// Forgets the last one: a public call starts with this.
void clearFailure();
// The last one noted since the last clearFailure; "" when none was.
const char* lastFailure();

}  // namespace veltrix
