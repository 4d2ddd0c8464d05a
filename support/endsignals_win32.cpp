// Windows sends a window program no SIGTERM or SIGHUP; its end arrives as a window message, which
// Qt turns into a close. Nothing is installed.
#include "support/endsignals.h"

namespace endsignals {

int Install() { return -1; }
int Take(int /*fd*/) { return 0; }
void Uninstall(int /*fd*/) {}

}  // namespace endsignals
