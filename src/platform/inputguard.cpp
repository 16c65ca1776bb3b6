/*
 * Keeps one process-wide deadline: start sets it one second ahead by Clock::now, active tests it,
 * reset clears it.
 */
#include "platform/inputguard.h"

#include "platform/clock.h"

#include <QDateTime>

namespace valdrin::InputGuard {

namespace {
QDateTime g_until;
}

void start()
{
    g_until = Clock::now().addMSecs(1000);
}

bool active()
{
    return g_until.isValid() && Clock::now() < g_until;
}

void reset()
{
    g_until = {};
}

} // namespace valdrin::InputGuard
