/*
 * Reads the test server's settings and the server-required switch from environment variables;
 * SYSDBA as the user name is the only default.
 */
#include "support/testenv.h"

#include <QtGlobal>

namespace valdrin::test {

ServerConfig serverConfig()
{
    ServerConfig c;
    c.host = qEnvironmentVariable("VALDRIN_TEST_SERVER_HOST");
    c.user = qEnvironmentVariable("VALDRIN_TEST_SERVER_USER", QStringLiteral("SYSDBA"));
    c.password = qEnvironmentVariable("VALDRIN_TEST_SERVER_PASSWORD");
    c.directory = qEnvironmentVariable("VALDRIN_TEST_SERVER_DIR");
    return c;
}

bool serverRequired()
{
    // An unset or non-numeric value reads as 0, so only a non-zero number makes the server tests
    // mandatory.
    return qEnvironmentVariableIntValue("VALDRIN_TEST_SERVER_REQUIRED") != 0;
}

} // namespace valdrin::test
