#pragma once
#include "fb/attachment.h"
#include "fb/transaction.h"

#include <QString>

#include <functional>

namespace valdrin::schema {

// Brings a database of an older schema version to the current one, step by step. Every step is
// generated from the schema definitions (the tables, columns and indexes each version added) plus
// the few data changes of its own, and every statement checks first, so that a step that failed
// half-way runs again from its start: tables, columns, generators, keys and indexes are created
// only when missing, procedures with CREATE OR ALTER, fixed rows inserted only when missing.
// A step ends by writing its target version, in its own transaction; DDL is committed before the
// data that needs it. Each statement goes to the program log first.
class SchemaUpgrade {
public:
    explicit SchemaUpgrade(fb::Attachment& attachment);

    // Setup row 3 as an integer; -1 when the row is missing or is not a number.
    static int storedVersion(fb::Attachment& attachment);

    // The program's version named in the failure message of a guarded step (empty: unguarded).
    static QString programVersionOfStep(int from);

    // Called before each step with its ordinal (1-based) and the number of steps.
    std::function<void(int ordinal, int count)> stepStarted;

    // Runs the step from `from` to `from + 1`. Throws fb::Error; the version then stays `from`.
    void runStep(int from);
    // Runs every step from the stored version to the current one; returns the version reached.
    // Throws fb::Error from a failed step. A version below 1 is refused (fb::Error).
    int upgrade();
    // The work after the last step: every index of the schema, columns in declared order, the
    // house flag domain on every flag, missing fixed rows, generators past the highest Id.
    void finish();

private:
    void ddlPhase(int target);
    void dataPhase(int target);
    void keyPhase(int target);
    void rowsPhase(int target);
    void numberThreads();
    void exec(fb::Transaction& tr, const QString& sql);
    bool relationExists(fb::Transaction& tr, const QString& table);
    bool columnExists(fb::Transaction& tr, const QString& table, const QString& column);
    bool indexExists(fb::Transaction& tr, const QString& index);
    bool generatorExists(fb::Transaction& tr, const QString& generator);
    bool hasPrimaryKey(fb::Transaction& tr, const QString& table);

    fb::Attachment& m_db;
};

} // namespace valdrin::schema
