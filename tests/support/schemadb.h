#pragma once
#include "support/tempdb.h"

#include <QString>
#include <QStringList>

namespace valdrin::test {

// A fresh embedded database of the current schema with all fixed rows (what a new
// installation starts from), in its own temporary folder, with an open attachment.
// The schema is built once per test process; every object gets its own copy of that file.
class SchemaDatabase : public TempDatabase {
public:
    explicit SchemaDatabase(const QString& fileName = QStringLiteral("valdrin.fdb"));
};

// The structure as the engine records it: tables and their columns in position order with types,
// defaults and nullability; keys and indexes; generators; procedures and triggers with their source.
QStringList describeSchema(fb::Attachment& attachment);

} // namespace valdrin::test
