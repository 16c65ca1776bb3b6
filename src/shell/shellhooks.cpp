/*
 * Holds the one ShellHooks object, created on the first call as a function-local static and shared
 * by every caller.
 */
#include "shell/shellhooks.h"

namespace valdrin::shell {

ShellHooks& hooks()
{
    static ShellHooks h;
    return h;
}

} // namespace valdrin::shell
