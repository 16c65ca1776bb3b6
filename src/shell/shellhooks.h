#pragma once
#include "shell/commands.h"

#include <QString>

#include <functional>

namespace valdrin::data {
class DataSet;
}

namespace valdrin::shell {

// What is still handed over through a global: the advanced filter editor of the table panels
// (true on OK with the WHERE condition). It goes once the panels call their filter editor directly.
struct ShellHooks {
    std::function<bool(data::DataSet* dataSet, QString* condition)> filterEditor;
};

ShellHooks& hooks();

} // namespace valdrin::shell
