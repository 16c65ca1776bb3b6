// Person card over a generated register (50,000 persons, 300 houses, one row per person in each
// history table): opening the card on a row and 100 x Next, against fetching the same person row
// and its seventeen lists raw through the Firebird layer. The figures are printed without and with
// the indexes on the person of the history tables.
#include "benchsupport.h"
#include "cardbench.h"
#include "dataset/dataset.h"
#include "editors/common/tformtemplate.h"
#include "editors/person/tedytorosob.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/detaillists.h"
#include "register/modulequery.h"
#include "register/sqlgen.h"
#include "register/tdane.h"
#include "support/schemadb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

using namespace valdrin;
using bench::ms;
using namespace valdrin::data;

namespace {

void generate(TDane& d)
{
    // Creates 300 houses, one function with Id 1, and 50,000 persons. Each person gets one row in
    // each of the sixteen history tables, with the same Id as the person. No rows are added for
    // Upomnienia, so that list is fetched but comes back empty.
    const char* const script = R"(
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 300) DO BEGIN INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (:i, 'Dom zakonny nr ' || :i, 'F'); i = i + 1; END
  INSERT INTO Funkcje (Id, Nazwa) VALUES (1, 'Ekonom');
  i = 1;
  WHILE (i <= 50000) DO BEGIN
    INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum, IndDomZakonny, IndWspolnota, WstapienieData)
    VALUES (:i, 'Nazwisko ' || MOD(:i * 31, 997), 'Jan Maria', 'F', 'F', 1 + MOD(:i, 300), -1, '1990    ');
    INSERT INTO HistoriaPobytu (Id, IndOsoba, IndDomZakonny, DataOd, DataDo) VALUES (:i, :i, 1 + MOD(:i, 300), '2000-01-01', '2001-01-01');
    INSERT INTO HistoriaFunkcji (Id, IndOsoba, IndFunkcja, FunkcjaAktualna) VALUES (:i, :i, 1, 'T');
    INSERT INTO HistoriaMiejscPracy (Id, IndOsoba, MiejscePracyAktualne) VALUES (:i, :i, 'T');
    INSERT INTO Podroze (Id, IndOsoba, Cel) VALUES (:i, :i, 'Rzym');
    INSERT INTO Wyroznienia (Id, IndOsoba, IndTyp, ZaCo) VALUES (:i, :i, MOD(:i, 2), 'za pracę');
    INSERT INTO ProfesjeCzasowe (Id, IndOsoba, NaOkres) VALUES (:i, :i, 1);
    INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa) VALUES (:i, :i, 'Certyfikat');
    INSERT INTO StudiaKariera (Id, IndOsoba, Data) VALUES (:i, :i, '2005-06-30');
    INSERT INTO StudiaPublikacje (Id, IndOsoba, Data, TytulPublikacji) VALUES (:i, :i, '2005  01', 'Tytuł');
    INSERT INTO SzkoleniaKursy (Id, IndOsoba, Organizator) VALUES (:i, :i, 'Organizator');
    INSERT INTO UbezpieczeniaFilarI (Id, IndOsoba, OddzialZus) VALUES (:i, :i, 'Warszawa');
    INSERT INTO UbezpieczeniaFilarII (Id, IndOsoba, NazwaFunduszu) VALUES (:i, :i, 'OFE');
    INSERT INTO UbezpieczeniaFilarIII (Id, IndOsoba, NazwaFunduszu) VALUES (:i, :i, 'IKE');
    INSERT INTO UbezpieczeniaInne (Id, IndOsoba, NazwaUbezp) VALUES (:i, :i, 'NNW');
    INSERT INTO NFZ (Id, IndOsoba, NazwaNFZ) VALUES (:i, :i, 'Mazowiecki');
    INSERT INTO Rodziny (Id, IndOsoba, Nazwisko, Zyje) VALUES (:i, :i, 'Brat', 'T');
    i = i + 1;
  END
END)";
    fb::executeImmediate(d.database(), d.transaction(), QString::fromUtf8(script));
    // Commits the generated rows before the main query reads them.
    d.commit(false);
}

// The seventeen detail lists the person card reads; fetchRaw fetches each of them once per person.
const char* const kLists[] = {"Certyfikaty1",
                              "RodzinaWOsobie",
                              "ProfesjeCzasowe1",
                              "StudiaKariera1",
                              "StudiaPublikacje1",
                              "SzkoleniaKursy1",
                              "HistoriaPobytu1",
                              "HistoriaFunkcji1",
                              "HistoriaMiejscPracy1",
                              "UbezpFilarI1",
                              "UbezpFilarII1",
                              "UbezpFilarIII1",
                              "UbezpInne1",
                              "NFZ1",
                              "Wyroznienia1",
                              "Upomnienia1",
                              "Podroze1"};

// What the card reads for one person, fetched raw.
void fetchRaw(TDane& d, qint64 id)
{
    fb::Transaction& tr = d.transaction();
    {
        // Fetches the person row and then the name of its house. If no row comes back, house stays
        // 0.
        fb::Statement st(d.database(), tr, QStringLiteral("SELECT * FROM Osoby WHERE Id = ?"));
        st.setParam(0, id);
        st.open();
        qint64 house = 0;
        while (st.fetch())
            house = st.value(QStringLiteral("IndDomZakonny")).toLongLong();
        fb::scalar(d.database(), tr, QStringLiteral("SELECT Nazwa FROM DomyZakonne WHERE Id=?"), {house});
    }
    for (const char* name : kLists) {
        const DetailListDef* list = detailList(QString::fromLatin1(name));
        const sql::PositionalSql p = sql::toPositional(list->sql);
        fb::Statement st(d.database(), tr, p.sql);
        // Every parameter of the list gets the person's id, whatever its name.
        for (int i = 0; i < p.names.size(); ++i)
            st.setParam(i, id);
        st.open();
        // Reads every column of every row, so decoding is counted on the raw side as well.
        while (st.fetch())
            for (int c = 0; c < st.columnCount(); ++c)
                (void)st.value(c);
    }
}

bench::CardFigures measure(TDane& dane, editors::TEdytorOsob& card)
{
    // Hands the card's table name and the raw fetcher to the shared card measurement.
    return bench::measureCard(dane, card, QStringLiteral("Osoby"), fetchRaw);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Environment env(argc, argv);
    QTemporaryDir& dir = env.dir;
    WorkstationSettings& settings = env.settings;
    settings.setSectionValue(QString(), QStringLiteral("CommonDir"), dir.filePath(QStringLiteral("common")));
    bench::Register reg;
    if (!reg.open())
        return 1;
    TDane& dane = reg.dane;
    generate(dane);
    std::fprintf(stderr, "generated\n");
    // Fetches the whole main query and prints its row count before any card is opened.
    const ModuleQuery q = moduleQuery(13);
    dane.setMainQuery(q.selectList, q.from, q.where, q.order);
    dane.openMainQuery();
    dane.clientQuery()->fetchAll();
    std::fprintf(stderr, "main query: %d rows\n", dane.clientQuery()->recordCount());

    editors::TEdytorOsob card({&dane, nullptr, nullptr}, nullptr);
    card.setDataSet(dane.dataSet(QStringLiteral("Osoby")));
    // The sixteen history tables whose IndOsoba indexes are dropped and recreated; each index is
    // named after its table in upper case followed by OSOBA, for example NFZOSOBA.
    const QStringList tables{"HistoriaPobytu",
                             "HistoriaFunkcji",
                             "HistoriaMiejscPracy",
                             "Podroze",
                             "Wyroznienia",
                             "ProfesjeCzasowe",
                             "Certyfikaty",
                             "StudiaKariera",
                             "StudiaPublikacje",
                             "SzkoleniaKursy",
                             "UbezpieczeniaFilarI",
                             "UbezpieczeniaFilarII",
                             "UbezpieczeniaFilarIII",
                             "UbezpieczeniaInne",
                             "NFZ",
                             "Rodziny"};
    // VALDRIN_BENCH_INDEXED_ONLY=1: only the figures with the indexes (for profiling).
    if (qEnvironmentVariableIsEmpty("VALDRIN_BENCH_INDEXED_ONLY")) {
        // The variable counts as set whenever it is non-empty, so even a value of 0 skips this
        // branch. Both branches drop the indexes, so the indexed figures always come from indexes
        // recreated below.
        for (const QString& t : tables)
            fb::executeImmediate(dane.database(), dane.transaction(),
                                 QStringLiteral("DROP INDEX %1OSOBA").arg(t.toUpper()));
        dane.commit(true);
        // The first run is a warm-up, and only the second is reported.
        measure(dane, card); // warm-up: statement caches, first show
        bench::reportCard("Person card, history lists without indexes on IndOsoba:", measure(dane, card));
    } else {
        for (const QString& t : tables)
            fb::executeImmediate(dane.database(), dane.transaction(),
                                 QStringLiteral("DROP INDEX %1OSOBA").arg(t.toUpper()));
        dane.commit(true);
    }
    // For example, "NFZ" gives CREATE INDEX NFZOSOBA ON NFZ (IndOsoba).
    for (const QString& t : tables)
        fb::executeImmediate(dane.database(), dane.transaction(),
                             QStringLiteral("CREATE INDEX %1OSOBA ON %2 (IndOsoba)").arg(t.toUpper(), t));
    dane.commit(true);
    // As before, a warm-up run is made and then the measured run is reported.
    measure(dane, card);
    bench::reportCard("Person card, with the indexes:", measure(dane, card));
    return 0;
}
