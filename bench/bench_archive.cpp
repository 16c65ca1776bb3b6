// Backup, restore and validation of a 50,000-person register through the administration's archive
// (the services layer, with its temporary names, checks and swaps) against Firebird's own tools on
// the same file in the same run: `gbak -b`, `gbak -c` and `gfix -v -full`.
#include "benchsupport.h"
#include "admin/archive.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/tdane.h"
#include "support/schemadb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace valdrin;
using bench::ms;
using namespace valdrin::data;

namespace {

// Persons with a memo each, and five history rows a person: about the size of a real register.
void generate(TDane& d)
{
    // Each of the five detail tables gets one row per person, with the person's Id as both its Id
    // and IndOsoba, so each holds 50,000 rows.
    const char* const script = R"(
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 300) DO BEGIN INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (:i, 'Dom zakonny nr ' || :i, 'F'); i = i + 1; END
  i = 1;
  WHILE (i <= 50000) DO BEGIN
    INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum, IndDomZakonny, IndWspolnota, Adres1, Zainteresowania)
    VALUES (:i, 'Nazwisko ' || MOD(:i * 31, 997), 'Jan Maria', 'F', 'F', 1 + MOD(:i, 300), -1,
            'ul. Klasztorna ' || MOD(:i, 120), 'Uwagi do karty ' || :i);
    INSERT INTO HistoriaPobytu (Id, IndOsoba, IndDomZakonny, DataOd, DataDo, Uwagi)
    VALUES (:i, :i, 1 + MOD(:i, 300), '2000-01-01', '2001-01-01', 'Pobyt w domu ' || MOD(:i, 300));
    INSERT INTO Podroze (Id, IndOsoba, Cel) VALUES (:i, :i, 'Rzym');
    INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa) VALUES (:i, :i, 'Certyfikat');
    INSERT INTO SzkoleniaKursy (Id, IndOsoba, Organizator) VALUES (:i, :i, 'Organizator');
    INSERT INTO Rodziny (Id, IndOsoba, Nazwisko, Zyje) VALUES (:i, :i, 'Brat', 'T');
    i = i + 1;
  END
END)";
    fb::executeImmediate(d.database(), d.transaction(), QString::fromUtf8(script));
    d.commit(false);
}

double runTool(const QString& tool, const QStringList& args)
{
    // Runs a tool with no timeout and returns its wall time in ms. Output channels are merged so
    // readAll returns the tool's whole message when it exits abnormally or with a non-zero code.
    // The time is returned either way.
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(tool), p.readAll().constData());
    return ms(t);
}

void line(const char* what, double ours, double theirs, const char* tool)
{
    // The ratio falls back to 0 when the tool measured no time.
    std::printf("  %-28s %8.0f ms   %-18s %8.0f ms   ratio %5.2f\n", what, ours, tool, theirs,
                theirs > 0 ? ours / theirs : 0.0);
}

// The fixture keeps its own attachment open; restores and validations refuse to run beside it.
class RegisterDatabase : public test::SchemaDatabase {
public:
    using SchemaDatabase::SchemaDatabase;
    void detachFixture()
    {
        // The null test makes a second call harmless; the pointer is reset either way.
        if (m_attachment)
            m_attachment->detach();
        m_attachment.reset();
    }
};

} // namespace

int main(int argc, char** argv)
{
    bench::Environment env(argc, argv);
    QTemporaryDir& dir = env.dir;
    WorkstationSettings& settings = env.settings;
    // Both tools are looked up on the PATH before any database is built, so a missing tool costs
    // nothing.
    const QString gbak = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (gbak.isEmpty() || gfix.isEmpty()) {
        std::fprintf(stderr, "gbak and gfix are needed (firebird3.0-utils)\n");
        return 1;
    }
    const auto db = std::make_unique<RegisterDatabase>(QStringLiteral("register.fdb"));
    if (!db->isValid()) {
        std::fprintf(stderr, "%s\n", qPrintable(db->errorString()));
        return 1;
    }
    TDane dane;
    TDane::setInstance(&dane);
    dane.setConnectionParams(db->params());
    dane.connect(false);
    generate(dane);
    // After generating through dane, the fixture lets go of its own attachment, leaving dane's
    // connection as the only one.
    db->detachFixture();
    const QString file = db->path();
    std::printf("Register: 50,000 persons, database %.1f MB\n", QFileInfo(file).size() / 1048576.0);
    // Appended to every gbak and gfix call, using the credentials of the fixture's own connection
    // parameters.
    const QStringList login{QStringLiteral("-user"), db->params().user, QStringLiteral("-password"),
                            db->params().password};
    admin::Archive archive(dane, settings);

    // Each step sums three runs, and each printed figure is the mean.
    const int rounds = 3;
    double ours = 0, theirs = 0;
    const QString mine = dir.filePath(QStringLiteral("ours.gbk"));
    const QString plain = dir.filePath(QStringLiteral("gbak.gbk"));
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        archive.backup(mine);
        ours += ms(t);
        // Removed so that gbak -b writes a fresh file each round, as the archive does.
        QFile::remove(plain);
        theirs += runTool(gbak, QStringList{QStringLiteral("-b"), file, plain} + login);
    }
    std::printf("Backup (%.1f MB archive), mean of %d:\n", QFileInfo(mine).size() / 1048576.0, rounds);
    line("archive backup", ours / rounds, theirs / rounds, "gbak -b");

    ours = theirs = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        // A restore error is printed, but its time still counts toward the mean.
        const QString error = archive.restore(mine);
        ours += ms(t);
        if (!error.isEmpty())
            std::fprintf(stderr, "restore: %s\n", qPrintable(error));
        const QString target = dir.filePath(QStringLiteral("restored%1.fdb").arg(i));
        // gbak -c creates a new database and will not overwrite an existing one, so each round
        // gets its own target, restored0 to restored2.
        theirs += runTool(gbak, QStringList{QStringLiteral("-c"), plain, target} + login);
    }
    std::printf("Restore (swap included), mean of %d:\n", rounds);
    line("archive restore", ours / rounds, theirs / rounds, "gbak -c");

    ours = theirs = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const admin::Archive::RepairReport r = archive.repair({}, false);
        ours += ms(t);
        if (!r.done || r.errors)
            std::fprintf(stderr, "validation: %d errors %s\n", r.errors, qPrintable(r.message));
        // Validation needs the only attachment, as the archive's own run has it.
        dane.disconnect();
        theirs += runTool(gfix, QStringList{QStringLiteral("-v"), QStringLiteral("-full"), file} + login);
        // Reconnects so the next round's archive validation has its connection again.
        dane.connect(false);
    }
    std::printf("Validation, mean of %d:\n", rounds);
    line("archive validation", ours / rounds, theirs / rounds, "gfix -v -full");
    return 0;
}
