#pragma once
#include "fb/attachment.h"

#include <QString>

namespace valdrin::test {

// Creates a database of the current schema (tables, generators, procedures, fixed rows) at `path`
// (a local file for the embedded engine) and returns its connection parameters.
fb::ConnectionParams createTestDatabase(const QString& path);
// Parameters of a local file opened by the embedded engine.
fb::ConnectionParams embeddedParams(const QString& path);
// A fresh current-schema database on the test server (replaces one of the same name).
fb::ConnectionParams createServerTestDatabase(const QString& name);

} // namespace valdrin::test
