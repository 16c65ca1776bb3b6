#pragma once
#include "register/mainquery.h"

#include <QList>
#include <QString>

namespace valdrin::data {

// The browse query of a module with a main table: what its module action hands the data module.
// The query is defined from these parts (no WHERE, no ORDER BY unless given) and opened by the panel.
struct ModuleQuery {
    int module = 0;
    QString action;     // main-window action that opens the module
    QString table;      // the module's main table (as Moduly.Tabela names it)
    QString selectList; // exactly as the browse query uses it
    QString from;
    QString where;
    QString order;
    QString gridFile;    // layout file name inside the program directory
    QString lookupField; // reference column whose inline list the module adds to LookupStr, if any
    bool isValid() const { return module != 0; }
    MainQuery mainQuery() const { return {selectList, from, where, order, {}}; }
};

// The query of a module action (11, 12, 13, 14, 21, 22, 23); an invalid value for any other number.
ModuleQuery moduleQuery(int module);
const QList<ModuleQuery>& moduleQueries();

} // namespace valdrin::data
