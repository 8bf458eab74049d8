// Before anything in the tests can reach the session bus: point it nowhere, so that no test
// reads or writes the user's own keyring. Every keyring request then fails at once.
#include <cstdlib>

namespace {

const bool kSessionBusHidden = [] {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quiverleaf-tests-have-no-session-bus", 1);
    return true;
}();

} // namespace
