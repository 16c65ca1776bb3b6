#pragma once
#include "fb/attachment.h"

#include <memory>

namespace valdrin::schema {

// Builds the current schema in an empty database: runs the DDL, commits, then inserts the
// fixed rows (bound parameters) and sets the generators past them, and commits.
// Throws fb::Error.
void createSchema(fb::Attachment& attachment);
// The schema and fixed rows as a database of an earlier `version` held them (older databases
// restored for an upgrade, and the upgrade's tests). Throws fb::Error.
void createSchemaAt(fb::Attachment& attachment, int version);

// Creates a new database file (default character set WIN1250) holding the current schema and
// its fixed rows, and returns the connection to it. Refuses a local file that already exists;
// a database whose schema could not be built is dropped again. Throws fb::Error.
std::unique_ptr<fb::Attachment> createDatabase(const fb::ConnectionParams& params);

} // namespace valdrin::schema
