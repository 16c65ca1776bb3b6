// Community card over a generated register (50,000 persons, 300 houses, 600 communities): opening
// the card on a row, 100 x Next, and OK on an unchanged card, each against fetching the same record,
// house name and members list raw through the Firebird layer. The members list joins the persons of
// the community's house and community: the figures are printed without and with the index on
// Osoby (IndDomZakonny, IndWspolnota).
#include "benchsupport.h"
#include "cardbench.h"
#include "dataset/dataset.h"
#include "editors/common/tformtemplate.h"
#include "editors/community/tedytorwspolnot.h"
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
    // Communities get Ids 1001 to 1040 and houses 1 to 300. The 600 house-community rows use 1 + i
    // mod 300 and 1001 + i mod 40; since 600 is the least common multiple of 300 and 40, each row
    // has a distinct pair. Persons use the same formulas, so row j matches persons with i ≡ j (mod
    // 600): 84 each for j = 1 to 200, 83 for the rest. Every 20th person is archived.
    const char* const script = R"(
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= 40) DO BEGIN INSERT INTO Wspolnoty (Id, Nazwa) VALUES (:i + 1000, 'Wspólnota ' || :i); i = i + 1; END
  i = 1;
  WHILE (i <= 300) DO BEGIN INSERT INTO DomyZakonne (Id, Nazwa, Archiwum) VALUES (:i, 'Dom zakonny nr ' || :i, 'F'); i = i + 1; END
  i = 1;
  WHILE (i <= 600) DO BEGIN
    INSERT INTO DomyWspolnoty (Id, IndWspolnota, IndDomZakonny, Adres1, Telefon, Archiwum)
    VALUES (:i, 1001 + MOD(:i, 40), 1 + MOD(:i, 300), 'ul. Klasztorna ' || :i, '22 ' || :i, 'F');
    i = i + 1;
  END
  i = 1;
  WHILE (i <= 50000) DO BEGIN
    INSERT INTO Osoby (Id, Nazwisko, Imiona, Zmarl, Archiwum, IndDomZakonny, IndWspolnota)
    VALUES (:i, 'Nazwisko ' || MOD(:i * 31, 997), 'Jan Maria', 'F', IIF(MOD(:i, 20) = 0, 'T', 'F'),
            1 + MOD(:i, 300), 1001 + MOD(:i, 40));
    i = i + 1;
  END
END)";
    fb::executeImmediate(d.database(), d.transaction(), QString::fromUtf8(script));
    d.commit(false);
}

// What the card reads for one row, fetched raw.
void fetchRaw(TDane& d, qint64 id)
{
    fb::Transaction& tr = d.transaction();
    {
        // The house Id stays 0 when no row matches; otherwise it is taken from the last fetched
        // row.
        fb::Statement st(d.database(), tr, QStringLiteral("SELECT * FROM DomyWspolnoty WHERE Id = ?"));
        st.setParam(0, id);
        st.open();
        qint64 house = 0;
        while (st.fetch())
            house = st.value(QStringLiteral("IndDomZakonny")).toLongLong();
        fb::scalar(d.database(), tr, QStringLiteral("SELECT Nazwa FROM DomyZakonne WHERE Id=?"), {house});
    }
    const DetailListDef* members = detailList(QStringLiteral("OsobyWeWspolnocie"));
    // The members list's own SQL, rewritten with positional markers, with the card's Id bound as
    // its only parameter at index 0.
    const sql::PositionalSql p = sql::toPositional(members->sql);
    fb::Statement st(d.database(), tr, p.sql);
    st.setParam(0, id);
    st.open();
    while (st.fetch())
        for (int c = 0; c < st.columnCount(); ++c)
            (void)st.value(c);
}

bench::CardFigures measure(TDane& dane, editors::TEdytorWspolnot& card)
{
    // Passes the table name and fetchRaw to the shared card measurement, which uses fetchRaw as
    // the raw baseline.
    return bench::measureCard(dane, card, QStringLiteral("DomyWspolnoty"), fetchRaw);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Environment env(argc, argv);
    QTemporaryDir& dir = env.dir;
    WorkstationSettings& settings = env.settings;
    // CommonDir points into the temporary directory, so nothing outside it is read or written.
    settings.setSectionValue(QString(), QStringLiteral("CommonDir"), dir.filePath(QStringLiteral("common")));
    bench::Register reg;
    if (!reg.open())
        return 1;
    TDane& dane = reg.dane;
    generate(dane);
    std::fprintf(stderr, "generated\n");
    const ModuleQuery q = moduleQuery(12);
    // The main query of module 12 is opened and fully fetched before the card is built, so the
    // card can step over every row.
    dane.setMainQuery(q.selectList, q.from, q.where, q.order);
    dane.openMainQuery();
    dane.clientQuery()->fetchAll();

    editors::TEdytorWspolnot card({&dane, nullptr, nullptr});
    card.setDataSet(dane.dataSet(QStringLiteral("DomyWspolnoty")));
    std::fprintf(stderr, "main query: %d rows\n", dane.clientQuery()->recordCount());
    measure(dane, card); // warm-up: statement caches, first show
    bench::reportCard("Community card, members list without an index on Osoby (IndDomZakonny, IndWspolnota):",
                      measure(dane, card));
    // The index is created and committed between the two reports, and the warm-up run after it
    // lets the new plan be prepared before the measured run.
    fb::executeImmediate(dane.database(), dane.transaction(),
                         QStringLiteral("CREATE INDEX BenchOsobyDomWspolnota ON Osoby (IndDomZakonny, IndWspolnota)"));
    dane.commit(true);
    measure(dane, card);
    bench::reportCard("Community card, with the index:", measure(dane, card));
    return 0;
}
