#pragma once
#include <QString>
#include <exception>

namespace valdrin {

// The text of an error as the user reads it. Every error class of the program hands its Polish
// message to std::exception as UTF-8, so what() is that text whatever the class.
inline QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace valdrin
