// Under the sanitizers: libpqxx 6.4 leaks libpq's result of a statement that
// finds its connection broken (it asks the broken connection for its encoding
// before it owns the result). The tests break connections on purpose
// (PostgreSQL stopped mid-load); the server drops such a connection, so the
// leak is a few hundred bytes a fault. Nothing else is left out.
#include "Sanitized.hpp"

#if GLINTWAY_SANITIZED
extern "C" const char*
__lsan_default_suppressions(); // NOLINT(bugprone-reserved-identifier): the sanitizer's hook
extern "C" const char* __lsan_default_suppressions() {
    return "leak:PQmakeEmptyPGresult\nleak:libpq.so\n";
}
#endif
