#pragma once
#include "support/tempdb.h"

#include <QString>

namespace valdrin::test {

// A fresh embedded database of the current schema with all fixed rows (what a new
// installation starts from), in its own temporary folder, with an open attachment.
// The schema is built once per test process; every object gets its own copy of that file.
class SchemaDatabase : public TempDatabase {
public:
    explicit SchemaDatabase(const QString& fileName = QStringLiteral("valdrin.fdb"));
};

} // namespace valdrin::test
