/*
 * Brings an existing database from the schema version stored in Setup row 3 up to
 * currentVersion(), one version at a time. Each step runs four phases, each in its own committed
 * transaction. ddlPhase adds domains, tables, columns and generators without keys. dataPhase fixes
 * the data so the coming keys hold. keyPhase adds keys, indexes, procedures and triggers.
 * rowsPhase adds missing fixed rows and writes the new version last. The final step also runs
 * finish before its rowsPhase, to line domains, catalogue, column order, fixed rows and generators
 * up with a newly created database. The existence checks let a step that stopped before its
 * version was written run again.
 */
#include "schema/schemaupgrade.h"
#include "schema/printaccess.h"

#include "schema/schema.h"
#include "fb/error.h"
#include "fb/statement.h"
#include "platform/programlog.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace valdrin::schema {

namespace {

// Names read from the system tables go into statements quoted, exactly as the engine stores them
// (an installation's own column may be named with a reserved word or in lower case).
QString quoted(const QString& name)
{
    // Embedded quotes are doubled: a name a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Table names in the rename and retype lists are matched against the declared names without regard
// to case.
bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The pieces of a column type the system tables describe, enough to tell an old length from a new.
int charLength(fb::Attachment& db, fb::Transaction& tr, const QString& table, const QString& column)
{
    // Names are compared upper-cased, the form the system tables hold for identifiers created
    // without quotes.
    return fb::scalar(db, tr,
                      QStringLiteral("SELECT F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF "
                                     "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                     "WHERE RF.RDB$RELATION_NAME = ? AND RF.RDB$FIELD_NAME = ?"),
                      {table.toUpper(), column.toUpper()})
        .toInt();
}

} // namespace

SchemaUpgrade::SchemaUpgrade(fb::Attachment& attachment)
    : m_db(attachment)
{
}

// Returns -1 when the query throws and also when the stored text is not an integer. The text is
// trimmed first, so " 7 " gives 7.
int SchemaUpgrade::storedVersion(fb::Attachment& attachment)
{
    try {
        fb::Transaction tr(attachment);
        tr.start();
        const QVariant v = fb::scalar(attachment, tr, QStringLiteral("SELECT Wartosc FROM Setup WHERE Id = 3"));
        tr.commit();
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        return ok ? n : -1;
    } catch (const fb::Error&) {
        return -1;
    }
}

// Maps the version a step starts from to a program version string. Steps without an entry give an
// empty string.
QString SchemaUpgrade::programVersionOfStep(int from)
{
    switch (from) {
    case 5: return QStringLiteral("2.1.2");
    case 6:
    case 7: return QStringLiteral("2.1.3");
    case 8: return QStringLiteral("2.10.0");
    case 9: return QStringLiteral("2.11.1");
    default: return {};
    }
}

// The statement is logged before it runs, so a statement that throws is the last entry in the
// program log.
void SchemaUpgrade::exec(fb::Transaction& tr, const QString& sql)
{
    ProgramLog::add(sql);
    fb::executeImmediate(m_db, tr, sql);
}

// This check, like the three after it and hasPrimaryKey, upper-cases the name to match how
// identifiers created without quotes are stored. A name created quoted in mixed case would
// therefore not be found.
bool SchemaUpgrade::relationExists(fb::Transaction& tr, const QString& table)
{
    return fb::scalar(m_db, tr, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
                      {table.toUpper()})
               .toInt() > 0;
}

bool SchemaUpgrade::columnExists(fb::Transaction& tr, const QString& table, const QString& column)
{
    return fb::scalar(m_db, tr,
                      QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND "
                                     "RDB$FIELD_NAME = ?"),
                      {table.toUpper(), column.toUpper()})
               .toInt() > 0;
}

bool SchemaUpgrade::indexExists(fb::Transaction& tr, const QString& index)
{
    return fb::scalar(m_db, tr, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ?"),
                      {index.toUpper()})
               .toInt() > 0;
}

bool SchemaUpgrade::generatorExists(fb::Transaction& tr, const QString& generator)
{
    return fb::scalar(m_db, tr, QStringLiteral("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ?"),
                      {generator.toUpper()})
               .toInt() > 0;
}

bool SchemaUpgrade::hasPrimaryKey(fb::Transaction& tr, const QString& table)
{
    return fb::scalar(m_db, tr,
                      QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = ? AND "
                                     "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                      {table.toUpper()})
               .toInt() > 0;
}

// Tables, columns (renamed, widened, added), generators: what the data of the step needs.
void SchemaUpgrade::ddlPhase(int target)
{
    fb::Transaction tr(m_db);
    tr.start();
    // This list must stay in the same order as domainStatements(): a domain missing at index i is
    // created with the statement at index i.
    const QStringList domains = {QStringLiteral("UID"),
                                 flagDomain(),
                                 QStringLiteral("DATE_FIELD"),
                                 QStringLiteral("STRING20_FIELD"),
                                 QStringLiteral("STRING25_FIELD"),
                                 QStringLiteral("BIGINT_FIELD")};
    const QStringList domainDdl = domainStatements();
    for (int i = 0; i < domains.size(); ++i)
        if (fb::scalar(m_db, tr, QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = ?"),
                       {domains.at(i)})
                .toInt() == 0)
            exec(tr, domainDdl.at(i));

    for (const TableDef& t : tables()) {
        // Tables created after the target version are skipped. atVersion gives each remaining
        // table's definition as the target version had it.
        if (t.since > target)
            continue;
        const TableDef then = t.atVersion(target);
        // A missing table is created whole in its target form, so the rename, retype and add loops
        // below apply only to tables that already exist.
        if (!relationExists(tr, t.name)) {
            TableDef created = then;
            created.primaryKey.clear(); // added with the keys, after the data
            exec(tr, created.createStatement());
            continue;
        }
        // A rename runs only in its own version's step, and only while the old column exists and
        // the new one does not, so repeating the step changes nothing.
        for (const ColumnRename& r : columnRenames())
            if (r.version == target && same(r.table, t.name) && columnExists(tr, t.name, r.oldName) &&
                !columnExists(tr, t.name, r.newName))
                exec(tr, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TO %3").arg(t.name, r.oldName, r.newName));
        for (const ColumnRetype& r : columnRetypes()) {
            if (r.version != target || !same(r.table, t.name))
                continue;
            const ColumnDef* c = then.column(r.column);
            // Columns are only ever widened. A stored length already at least the target size is
            // left as it is; for example, 40 stays 40 when the target is 30.
            if (c && columnExists(tr, t.name, r.column) && charLength(m_db, tr, t.name, r.column) < c->size)
                exec(tr, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(t.name, c->name, c->sqlType()));
        }
        for (const ColumnDef& c : then.columns) {
            if (columnExists(tr, t.name, c.name))
                continue;
            ColumnDef added = c;
            // A key column of a table that has rows starts with a default for the rows there; they
            // get their numbers next, and the default goes again with the keys.
            if (same(c.name, QStringLiteral("Id")))
                added.defaultSql = QStringLiteral("0");
            exec(tr, QStringLiteral("ALTER TABLE %1 ADD %2").arg(t.name, added.ddl()));
        }
    }
    // A generator is created only for tables that have one at the target version. GEN_SESJA
    // belongs to no table here and is checked in every step.
    for (const TableDef& t : tables()) {
        if (t.since > target || t.atVersion(target).generatorName().isEmpty())
            continue;
        if (!generatorExists(tr, t.generatorName()))
            exec(tr, QStringLiteral("CREATE SEQUENCE ") + t.generatorName());
    }
    if (!generatorExists(tr, QStringLiteral("GEN_SESJA")))
        exec(tr, QStringLiteral("CREATE SEQUENCE GEN_SESJA"));
    // An index is dropped in the step equal to its until version, and only if it is still present.
    for (const IndexDef& i : formerIndexes())
        if (i.until == target && indexExists(tr, i.name))
            exec(tr, QStringLiteral("DROP INDEX ") + i.name);
    tr.commit();
}

// The data changes of the step: rows moved, filled or numbered for the new columns and keys.
void SchemaUpgrade::dataPhase(int target)
{
    fb::Transaction tr(m_db);
    tr.start();
    switch (target) {
    case 2: exec(tr, QStringLiteral("DELETE FROM Slowniki WHERE Nazwa = 'Dekanaty' OR Nazwa = 'Metropolie'")); break;
    case 7:
    case 8:
        // Every signature gets a symbol before the symbols become unique.
        exec(tr, QStringLiteral("UPDATE Sygnatury SET Symbol = Id WHERE Symbol IS NULL OR Symbol = ''"));
        if (target == 7) {
            exec(tr, QStringLiteral("UPDATE KsiazkaKancelaryjna2 SET Rok = RokMetryki WHERE Rok IS NULL"));
            exec(tr, QStringLiteral("UPDATE KsiazkaKancelaryjna2 SET Numer = NumerMetryki WHERE Numer IS NULL"));
        }
        break;
    case 10: {
        // Shared values get their surrogate key (in the order they were stored); of two values for
        // one key and owner (which one the program read was never defined) the one with the highest
        // key stays, so that the pair can be unique. Each value dropped is named in the log.
        // A step that stopped half-way may have numbered some already: new keys follow theirs.
        const qint64 highest =
            fb::scalar(m_db, tr, QStringLiteral("SELECT COALESCE(MAX(Id), 0) FROM Wartosci")).toLongLong();
        // Example: Ids stored up to 120 with the generator at 100 give behind = 20. GEN_ID then
        // moves the generator to 120, so the first number handed out below is 121.
        if (const qint64 behind = highest - fb::currentValue(m_db, tr, QStringLiteral("GEN_WARTOSCI")); behind > 0) {
            // GEN_ID moves it at once, within this transaction's work.
            const QString sql = QStringLiteral("SELECT GEN_ID(GEN_WARTOSCI, %1) FROM RDB$DATABASE").arg(behind);
            ProgramLog::add(sql);
            fb::scalar(m_db, tr, sql);
        }
        // Rows with Id 0 are included: these are the rows that got the temporary default 0 when
        // ddlPhase added the column.
        exec(tr, QStringLiteral("UPDATE Wartosci SET Id = NEXT VALUE FOR GEN_WARTOSCI WHERE Id IS NULL OR Id = 0"));
        // A row is beaten when another row with the same Klucz and IndUzytkownik (nulls counting
        // as equal) has a higher Id, or the same Id and a higher DB_KEY. Exactly one row of each
        // group survives: of Ids 5, 8 and 8, the 8 with the higher DB_KEY.
        const QString beaten = QStringLiteral(
            "EXISTS (SELECT 1 FROM Wartosci X WHERE X.Klucz IS NOT DISTINCT FROM W.Klucz AND X.IndUzytkownik IS NOT "
            "DISTINCT FROM W.IndUzytkownik AND (X.Id > W.Id OR (X.Id = W.Id AND X.RDB$DB_KEY > W.RDB$DB_KEY)))");
        {
            // The rows are listed with the same condition and in the same transaction as the
            // DELETE, so the log names exactly the rows that the DELETE removes.
            const QString dropped =
                QStringLiteral("SELECT W.Id, W.Klucz, W.IndUzytkownik, W.IndTypKlucza, W.Wartosc0, W.Wartosc1, "
                               "W.Wartosc2, W.Wartosc3, W.Wartosc4 FROM Wartosci W WHERE %1 ORDER BY W.Klucz, W.Id")
                    .arg(beaten);
            ProgramLog::add(dropped);
            fb::Statement st(m_db, tr, dropped);
            st.open();
            while (st.fetch()) {
                QStringList values;
                // Result columns 4 to 8 are Wartosc0 to Wartosc4. Null values are left out of the
                // joined text.
                for (int i = 4; i < 9; ++i)
                    if (!st.value(i).isNull())
                        values << st.value(i).toString();
                ProgramLog::add(QStringLiteral("Usunięto powtórzoną wartość ustawienia %1 (użytkownik %2, typ %3, "
                                               "Id %4): %5")
                                    .arg(st.value(1).toString(), st.value(2).toString(), st.value(3).toString(),
                                         st.value(0).toString(), values.join(QStringLiteral("; "))));
            }
        }
        exec(tr, QStringLiteral("DELETE FROM Wartosci W WHERE %1").arg(beaten));
        break;
    }
    default: break;
    }
    tr.commit();
    if (target == 7)
        numberThreads();
}

// Correspondence threads numbered 1, 2, 3... in the order of their first letter's Id, the letters of
// a thread by their creation time.
void SchemaUpgrade::numberThreads()
{
    fb::Transaction tr(m_db);
    tr.start();
    // Each distinct IndPierwsza, null included, is one thread. The ORDER BY numbers the threads in
    // ascending IndPierwsza.
    const QString groups =
        QStringLiteral("SELECT IndPierwsza FROM KsiazkaKancelaryjna2 GROUP BY IndPierwsza ORDER BY IndPierwsza");
    const QString rows =
        QStringLiteral("SELECT K.Id FROM KsiazkaKancelaryjna2 K WHERE K.IndPierwsza IS NOT DISTINCT FROM ? "
                       "ORDER BY K.DataUtworzenia, K.Id");
    const QString update = QStringLiteral("UPDATE KsiazkaKancelaryjna2 SET NrWatku = ?, LpWatku = ? WHERE Id = ?");
    ProgramLog::add(groups);
    QVariantList firsts;
    {
        fb::Statement st(m_db, tr, groups);
        st.open();
        while (st.fetch())
            firsts << st.value(0);
    }
    ProgramLog::add(rows);
    ProgramLog::add(update);
    fb::Statement read(m_db, tr, rows);
    fb::Statement write(m_db, tr, update);
    int thread = 0;
    for (const QVariant& first : firsts) {
        ++thread;
        read.setParams({first});
        read.open();
        // Example: a thread whose letters were created at t1 < t2 < t3 gets LpWatku 1, 2 and 3.
        // Letters with equal DataUtworzenia fall back to Id order. The cursor is closed before any
        // row of the thread is written.
        QVariantList ids;
        while (read.fetch())
            ids << read.value(0);
        read.close();
        int position = 0;
        for (const QVariant& id : ids) {
            write.setParams({thread, ++position, id});
            write.execute();
        }
    }
    tr.commit();
}

// Keys, indexes, procedures, the trigger and comments, once the data fits them.
void SchemaUpgrade::keyPhase(int target)
{
    fb::Transaction tr(m_db);
    tr.start();
    for (const TableDef& t : tables()) {
        if (t.since > target)
            continue;
        const TableDef then = t.atVersion(target);
        // Drops the temporary default 0 that ddlPhase gave an added Id column. Catalogue tables
        // are excluded, and checking RDB$DEFAULT_SOURCE first makes a repeat do nothing.
        if (then.hasId() && then.kind != TableKind::Catalogue) {
            const bool defaulted =
                fb::scalar(m_db, tr,
                           QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                                          "AND RDB$FIELD_NAME = 'ID' AND RDB$DEFAULT_SOURCE IS NOT NULL"),
                           {t.name.toUpper()})
                    .toInt() > 0;
            if (defaulted)
                exec(tr, QStringLiteral("ALTER TABLE %1 ALTER Id DROP DEFAULT").arg(t.name));
        }
        // The primary key left out when ddlPhase created the table is added here, after dataPhase
        // has numbered the rows.
        if (!then.primaryKey.isEmpty() && !hasPrimaryKey(tr, t.name))
            exec(tr, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY (%3)")
                         .arg(t.name, t.primaryKeyName(), then.primaryKey.join(QStringLiteral(", "))));
    }
    // An index is created in the step of its since version, or in any later step if it is still
    // missing.
    for (const IndexDef& i : indexes())
        if (i.since <= target && !indexExists(tr, i.name))
            exec(tr, i.ddl());
    const QStringList procedures = procedureStatements();
    // Replaces the first six characters, the word CREATE, so every statement passed here must
    // begin with exactly that word.
    auto createOrAlter = [](QString sql) { return sql.replace(0, 6, QStringLiteral("CREATE OR ALTER")); };
    // Procedure statements are taken by position: index 0 here, and 1 and 2 below. Their order in
    // procedureStatements() therefore matters.
    if (target == procedureVersion(QStringLiteral("DATESINTERVAL")))
        exec(tr, createOrAlter(procedures.at(0)));
    if (target == procedureVersion(QStringLiteral("HISTORIAKORESPONDENCJI"))) {
        // Declared first (it calls itself), then given its body.
        if (fb::scalar(m_db, tr,
                       QStringLiteral(
                           "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'HISTORIAKORESPONDENCJI'"))
                .toInt() == 0)
            exec(tr, procedures.at(1));
        // Commits the declaration while keeping the transaction open for the statement that gives
        // the body.
        tr.commitRetaining();
        exec(tr, procedures.at(2));
    }
    if (target == triggerVersion())
        for (const QString& trigger : triggerStatements())
            exec(tr, createOrAlter(trigger));
    if (target == 9)
        for (const QString& comment : commentStatements())
            exec(tr, comment);
    tr.commit();
}

// The fixed rows the step adds (when missing), the changed module rows, and the version.
void SchemaUpgrade::rowsPhase(int target)
{
    fb::Transaction tr(m_db);
    tr.start();
    QHash<QString, std::shared_ptr<fb::Statement>> prepared;
    // Caches one prepared statement per SQL text for this transaction. The returned reference
    // stays valid while the map holds its shared pointer.
    auto statement = [&](const QString& sql) -> fb::Statement& {
        auto& st = prepared[sql];
        if (!st) {
            ProgramLog::add(sql);
            st = std::make_shared<fb::Statement>(m_db, tr, sql);
        }
        return *st;
    };
    // Generators the fixed rows draw from continue past them: the first nine profiles are followed by
    // a gap at 10, as the program left it.
    auto atLeast = [&](const QString& generator, qint64 value) {
        // Only moves a generator forward; one already at or past the value is left alone. For
        // example, GEN_ADRESOWANIE at 7 restarts with 10.
        if (fb::currentValue(m_db, tr, generator) < value)
            exec(tr, QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2").arg(generator).arg(value));
    };
    if (target >= 4)
        atLeast(QStringLiteral("GEN_ADRESOWANIE"), 10);
    if (target >= 6)
        atLeast(QStringLiteral("GEN_UBEZPPOJRODZAJE"), 4);
    for (const FixedRow& r : fixedRowsAt(target)) {
        if (fixedRowVersion(r) != target)
            continue;
        // Setup rows are skipped here; the version row is written at the end of this phase.
        if (r.table == QLatin1String("Setup"))
            continue;
        FixedRow row = r;
        if (row.table == QLatin1String("Adresowanie")) {
            // Profiles after the first nine take the next number, as the program gave them.
            const int name = row.columns.indexOf(QStringLiteral("Nazwa"));
            const int tab = row.columns.indexOf(QStringLiteral("Tabela"));
            fb::Statement& exists =
                statement(QStringLiteral("SELECT COUNT(*) FROM Adresowanie WHERE Tabela = ? AND Nazwa = ?"));
            exists.setParams({row.values.at(tab), row.values.at(name)});
            exists.open();
            exists.fetch();
            const bool present = exists.value(0).toInt() > 0;
            exists.close();
            if (present)
                continue;
            // Example: a missing fixed profile with Id 12 is inserted with the generator's next
            // value instead of 12. Ids up to 9 are kept as declared.
            if (row.values.at(0).toInt() > 9)
                row.values[0] = fb::nextValue(m_db, tr, QStringLiteral("GEN_ADRESOWANIE"));
        }
        // Presence is judged by the row's key values, so a row already there is never inserted a
        // second time.
        fb::Statement& count = statement(row.countStatement());
        count.setParams(row.keyValues());
        count.open();
        count.fetch();
        const bool present = count.value(0).toInt() > 0;
        count.close();
        if (present)
            continue;
        fb::Statement& insert = statement(row.insertStatement());
        insert.setParams(row.values);
        insert.execute();
    }
    if (target == 6) {
        // The module rows of the new chancery book (22) and the old one (23).
        for (const FixedRow& r : fixedRowsAt(target))
            if (r.table == QLatin1String("Moduly") && r.values.at(0).toInt() == 22) {
                fb::Statement& st = statement(
                    QStringLiteral("UPDATE Moduly SET Nazwa = ?, Akcja = ?, Tabela = ?, Grupa = ? WHERE Id = 22"));
                // mid(1) drops the Id and binds the rest in order, so the fixed row's columns
                // after Id must follow the order Nazwa, Akcja, Tabela, Grupa.
                st.setParams(r.values.mid(1));
                st.execute();
            }
    }
    if (target == 8) {
        // The catalogue follows the renamed columns.
        for (const ColumnRename& r : columnRenames()) {
            if (r.version != target)
                continue;
            fb::Statement& st =
                statement(QStringLiteral("UPDATE QRN$POLA SET NazwaPola = ? WHERE NazwaObiektu = ? AND NazwaPola = ?"));
            st.setParams({r.newName, r.table, r.oldName});
            st.execute();
        }
    }
    prepared.clear();
    // The version is written last, in the step's final transaction. storedVersion reports the new
    // version only after every phase of the step has committed.
    fb::Statement version(m_db, tr, QStringLiteral("UPDATE Setup SET Wartosc = ? WHERE Id = 3"));
    ProgramLog::add(QStringLiteral("UPDATE Setup SET Wartosc='%1' WHERE Id=3").arg(target));
    version.setParams({QString::number(target)});
    version.execute();
    tr.commit();
}

void SchemaUpgrade::runStep(int from)
{
    // finish runs before the last step's rowsPhase, so the final version number is written only
    // after finish completes.
    const int target = from + 1;
    ddlPhase(target);
    dataPhase(target);
    keyPhase(target);
    if (target == currentVersion())
        finish();
    rowsPhase(target);
}

int SchemaUpgrade::upgrade()
{
    int version = storedVersion(m_db);
    // A version below 1 (including the -1 from a failed read) or above the current one is refused
    // before anything changes.
    if (version < 1 || version > currentVersion())
        throw fb::Error(QStringLiteral("Nieobsługiwana wersja struktury bazy danych: %1").arg(version));
    const int start = version;
    while (version < currentVersion()) {
        // When set, stepStarted gets the 1-based step number and the total count; going from 7 to
        // 10, it is called with 1/3, 2/3 and 3/3.
        if (stepStarted)
            stepStarted(version - start + 1, currentVersion() - start);
        runStep(version);
        ++version;
    }
    return version;
}

void SchemaUpgrade::finish()
{
    fb::Transaction tr(m_db);
    tr.start();
    // Every index of the schema, also those added for speed after the last version step.
    for (const IndexDef& i : indexes())
        if (!indexExists(tr, i.name))
            exec(tr, i.ddl());
    // Every trigger of the schema, also those added after the step that created the first.
    for (const QString& trigger : triggerStatements()) {
        // Takes the third space-separated word as the trigger's name, compared as written without
        // upper-casing. Each statement must therefore start with CREATE TRIGGER followed by the
        // name.
        const QString name = trigger.section(QLatin1Char(' '), 2, 2);
        if (fb::scalar(m_db, tr, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"), {name})
                .toInt() == 0)
            exec(tr, trigger);
    }
    // Flags declared through the old flag domain move to the house one.
    {
        // Only table columns using the BOOLEAN domain are retyped; view columns, which have
        // RDB$VIEW_BLR set, are excluded. Names are trimmed because the system tables pad them
        // with blanks.
        const QString old = QStringLiteral("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS RF "
                                           "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                                           "WHERE RF.RDB$FIELD_SOURCE = 'BOOLEAN' AND R.RDB$VIEW_BLR IS NULL");
        // All names are read and the cursor is closed before any ALTER runs.
        QList<QPair<QString, QString>> flags;
        fb::Statement st(m_db, tr, old);
        st.open();
        while (st.fetch())
            flags << qMakePair(st.value(0).toString().trimmed(), st.value(1).toString().trimmed());
        st.close();
        for (const auto& [table, column] : flags)
            exec(tr, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3")
                         .arg(quoted(table), quoted(column), flagDomain()));
    }
    tr.commit();

    // The old flag domain goes once nothing is declared through it, and the catalogue follows: the
    // flags' domain and the lengths of the widened columns, as a new database has them.
    fb::Transaction catalogue(m_db);
    catalogue.start();
    // The domain is dropped only if it exists and no table column or procedure parameter still
    // uses it.
    const bool oldDomainUnused =
        fb::scalar(m_db, catalogue, QStringLiteral("SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'BOOLEAN'"))
                .toInt() > 0 &&
        fb::scalar(
            m_db, catalogue,
            QStringLiteral("SELECT (SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_SOURCE = 'BOOLEAN') "
                           "+ (SELECT COUNT(*) FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$FIELD_SOURCE = 'BOOLEAN') "
                           "FROM RDB$DATABASE"))
                .toInt() == 0;
    if (oldDomainUnused)
        exec(catalogue, QStringLiteral("DROP DOMAIN \"BOOLEAN\""));
    if (relationExists(catalogue, QStringLiteral("QRN$POLA"))) {
        exec(catalogue,
             QStringLiteral("UPDATE QRN$POLA SET Domena = '%1' WHERE UPPER(Domena) = 'BOOLEAN'").arg(flagDomain()));
        // The last parameter repeats the size, so rows already holding that length are not
        // rewritten.
        const QString widen = QStringLiteral("UPDATE QRN$POLA SET Dlugosc = ? WHERE UPPER(NazwaObiektu) = ? AND "
                                             "UPPER(NazwaPola) = ? AND Dlugosc IS DISTINCT FROM ?");
        fb::Statement st(m_db, catalogue, widen);
        for (const ColumnRetype& r : columnRetypes()) {
            const TableDef* t = table(r.table);
            const ColumnDef* c = t ? t->column(r.column) : nullptr;
            if (!c)
                continue;
            ProgramLog::add(QStringLiteral("UPDATE QRN$POLA SET Dlugosc = %1 WHERE UPPER(NazwaObiektu) = '%2' AND "
                                           "UPPER(NazwaPola) = '%3'")
                                .arg(c->size)
                                .arg(r.table.toUpper(), r.column.toUpper()));
            st.setParams({c->size, r.table.toUpper(), r.column.toUpper(), c->size});
            st.execute();
        }
    }
    catalogue.commit();

    // Columns in declared order (SELECT * and the datasets read them so); columns the schema does
    // not know follow them.
    fb::Transaction order(m_db);
    order.start();
    // Example: declared columns A, B, C stored as C, A, X give the wanted order A, C, X. X is
    // unknown to the schema and keeps its place after the declared columns, and a table already in
    // that order gets no ALTER.
    for (const TableDef& t : tables()) {
        QStringList present;
        {
            fb::Statement st(
                m_db, order,
                QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? "
                               "ORDER BY RDB$FIELD_POSITION"));
            st.setParams({t.name.toUpper()});
            st.open();
            while (st.fetch())
                present << st.value(0).toString().trimmed();
        }
        QStringList wanted;
        for (const ColumnDef& c : t.columns)
            if (present.contains(c.name.toUpper()))
                wanted << c.name.toUpper();
        for (const QString& p : present)
            if (!wanted.contains(p))
                wanted << p;
        if (wanted == present)
            continue;
        // Once a table's order differs, every one of its columns is given a 1-based position.
        for (int i = 0; i < wanted.size(); ++i)
            exec(order, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 POSITION %3")
                            .arg(t.name, quoted(wanted.at(i)))
                            .arg(i + 1));
    }
    order.commit();

    // Fixed rows any version should have brought, and generators past the highest Id.
    fb::Transaction rows(m_db);
    rows.start();
    QHash<QString, std::shared_ptr<fb::Statement>> prepared;
    for (const FixedRow& r : fixedRows()) {
        // Setup and Adresowanie rows are left out here. Adresowanie presence is judged by Tabela
        // and Nazwa in rowsPhase instead.
        if (r.table == QLatin1String("Setup") || r.table == QLatin1String("Adresowanie"))
            continue;
        auto& count = prepared[r.countStatement()];
        if (!count)
            count = std::make_shared<fb::Statement>(m_db, rows, r.countStatement());
        count->setParams(r.keyValues());
        count->open();
        count->fetch();
        const bool present = count->value(0).toInt() > 0;
        count->close();
        if (present)
            continue;
        auto& insert = prepared[r.insertStatement()];
        if (!insert) {
            ProgramLog::add(r.insertStatement());
            insert = std::make_shared<fb::Statement>(m_db, rows, r.insertStatement());
        }
        insert->setParams(r.values);
        insert->execute();
    }
    prepared.clear();
    // Each generator is brought up to at least its table's highest Id. A generator already at or
    // past that value is left alone.
    for (const TableDef& t : tables()) {
        if (t.generatorName().isEmpty())
            continue;
        const qint64 highest =
            fb::scalar(m_db, rows, QStringLiteral("SELECT MAX(Id) FROM %1").arg(t.name)).toLongLong();
        if (fb::currentValue(m_db, rows, t.generatorName()) < highest)
            exec(rows, QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2").arg(t.generatorName()).arg(highest));
    }
    rows.commit();

    // The account print-form SQL runs as, with read rights on the tables of this version.
    printaccess::ensure(m_db);
}

} // namespace valdrin::schema
