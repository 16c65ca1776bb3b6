#pragma once
#include "schema/schema.h"

#include <initializer_list>

namespace valdrin::schema::detail {

// One column as the schema declares it: type text ("integer", "varchar(50)", "flag",
// "partial date", "numeric(18,2)", "text", "blob"...), default (without quotes), display label
// and look-up (a dictionary table or an inline list), and the schema version that added it.
struct Col {
    const char* name;
    const char* type;
    const char* def;
    const char* label;
    const char* lookup;
    int since = 1;
};

// `since`: the schema version that created the table.
TableDef make(const char* name, TableKind kind, std::initializer_list<Col> columns, const char* displayField = nullptr,
              int since = 1);

// The tables in declared order, before the conventions shared by all tables are applied.
QList<TableDef> declaredTables();

} // namespace valdrin::schema::detail
