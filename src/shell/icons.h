#pragma once
#include <QIcon>

namespace valdrin::shell {

// Simple drawn icons of the module bar and the commands that have no standard icon.
enum class ShellIcon {
    House,
    Community,
    Person,
    Family,
    Book,
    OldBook,
    Forms,
    Tools,
    List,
    Mail,
    Printer,
    Envelope,
    Publish,
    Add
};

QIcon shellIcon(ShellIcon which);

} // namespace valdrin::shell
