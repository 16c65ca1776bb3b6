/*
 * Shows the write protocol's conflict questions as message boxes. Only a Retry answer allows an
 * overwrite.
 */
#include "shell/conflictboxes.h"

#include "platform/messages.h"

namespace valdrin::shell {

bool ConflictBoxes::overwriteChanged(const QString& text)
{
    return Msg::ask(text, Msg::Abort | Msg::Retry, Msg::Kind::Error) == Msg::Retry;
}

void ConflictBoxes::recordDeleted(const QString& text)
{
    Msg::error(text);
}

} // namespace valdrin::shell
