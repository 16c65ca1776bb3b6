// Chancery book over a generated register (50,000 letters in 1,000 threads of 50): the card shown on
// a letter (its record, links, choice lists and thread history), the history of a 50-letter thread
// and the module's list for one year, each against the same statements fetched raw through the
// Firebird layer.
#include "benchsupport.h"
#include "chancery/tedytorksiazkikanc2.h"
#include "dataset/dataset.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/chancerybook.h"
#include "register/modulequery.h"
#include "register/tdane.h"
#include "support/schemadb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace valdrin;
using bench::ms;
using namespace valdrin::data;

namespace {

void generate(TDane& d)
{
    // Each thread: the first letter, then answers each to the one before (the deepest history).
    const char* const script = R"(
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
  DECLARE lp INTEGER;
BEGIN
  WHILE (i <= 5) DO BEGIN INSERT INTO Sygnatury (Id, Nazwa, Symbol, IndRodzajSygnatury) VALUES (:i, 'Sygnatura ' || :i, 'S' || :i, MOD(:i, 4)); i = i + 1; END
  i = 1;
  WHILE (i <= 300) DO BEGIN INSERT INTO TematSprawy (Id, Nazwa) VALUES (:i, 'Temat ' || :i); i = i + 1; END
  i = 1;
  WHILE (i <= 50000) DO BEGIN
    lp = MOD(:i - 1, 50) + 1;
    INSERT INTO KsiazkaKancelaryjna2 (Id, Rok, IndSygnatura, Numer, Oznaczenie, NrWatku, LpWatku, IndTypKoresp,
        IndKtoZapoczatkowal, IndOdpNa, IndPierwsza, Poziom, Odpowiedz, TematSprawy, SkierowaneDo, Data, AdresatNadawca,
        Adres1, Adres2, DataModyfikacji)
    VALUES (:i, 2000 + MOD(:i, 20), 1 + MOD(:i, 5), :i, 'Oznaczenie ' || :i, (:i - 1) / 50 + 1, :lp, MOD(:i, 2), 1,
        IIF(:lp = 1, -1, :i - 1), :i - :lp + 1, :lp - 1, IIF(:lp = 1, 'F', 'T'), 'Temat ' || MOD(:i, 300),
        'Wydział ' || MOD(:i, 20), DATEADD(:i MINUTE TO TIMESTAMP '2000-01-01 00:00'), 'Korespondent ' || MOD(:i, 2000),
        'ul. Listowa ' || :i, '00-' || MOD(:i, 1000) || ' Miasto', CURRENT_TIMESTAMP);
    i = i + 1;
  END
END)";
    fb::executeImmediate(d.database(), d.transaction(), QString::fromUtf8(script));
    d.commit(false);
}

int rawRows(TDane& d, const QString& sql, const QVariantList& params = {})
{
    // Returns the number of rows. Parameters are bound by position, and each column is read so
    // that decoding is part of the baseline.
    fb::Statement st(d.database(), d.transaction(), sql);
    for (int i = 0; i < params.size(); ++i)
        st.setParam(i, params.at(i));
    st.open();
    int n = 0;
    while (st.fetch()) {
        for (int c = 0; c < st.columnCount(); ++c)
            (void)st.value(c);
        ++n;
    }
    return n;
}

// The statements the card runs for one letter, fetched raw.
void cardRaw(TDane& d, qint64 id, qint64 first)
{
    // The statements mirror what the card runs for one letter: the record itself, then the two
    // links.
    rawRows(d, QStringLiteral("SELECT * FROM KsiazkaKancelaryjna2 WHERE Id = ?"), {id});
    const QString link = QStringLiteral(
        "SELECT Coalesce(K.Oznaczenie, '') || ' (' || Coalesce(K.LpWatku, 0) || ')' FROM KsiazkaKancelaryjna2 K WHERE K.Id = ?");
    // Generation makes each letter after a thread's first answer letter i - 1, so id - 1 is the
    // letter this one answers, and first is the thread's opening letter.
    rawRows(d, link, {id - 1});
    rawRows(d, link, {first});
    // Answers to this letter: exactly one, the next letter of the thread, for any letter other
    // than the 50th.
    rawRows(d,
            QStringLiteral("SELECT K.Id, Coalesce(K.Oznaczenie, '') || ' (' || Coalesce(K.LpWatku, 0) || ')' FROM "
                           "KsiazkaKancelaryjna2 K WHERE K.IndOdpNa = ? ORDER BY K.Data"),
            {id});
    // The choice lists bind "x" as the excluded value, passed like a card value would be.
    rawRows(
        d,
        QStringLiteral("SELECT Distinct(AdresatNadawca) FROM KsiazkaKancelaryjna2 WHERE AdresatNadawca is not Null AND "
                       "AdresatNadawca <> ? ORDER BY AdresatNadawca"),
        {QStringLiteral("x")});
    rawRows(d,
            QStringLiteral("SELECT distinct(SkierowaneDo) FROM KsiazkaKancelaryjna2 WHERE SkierowaneDo is not null AND "
                           "SkierowaneDo <> ? ORDER BY SkierowaneDo"),
            {QStringLiteral("x")});
    rawRows(
        d,
        QStringLiteral("SELECT distinct(Nazwa) FROM TematSprawy WHERE Nazwa is not null AND Nazwa <> ? ORDER BY Nazwa"),
        {QStringLiteral("x")});
    rawRows(d, QStringLiteral("SELECT Distinct(Symbol) FROM Sygnatury WHERE Symbol is not null ORDER BY Symbol"));
    // The whole thread's history from its first letter.
    rawRows(d, QStringLiteral("SELECT * FROM HistoriaKorespondencji(?, 0, 0)"), {first});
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
    data::chancery::installCalculatedFields(dane, [] { return QStringLiteral("[Rok]/[Sygnatura (symbol)]/[Numer]"); });
    std::fprintf(stderr, "generated\n");

    // The module's list for one year and type, against the same statement raw.
    const ModuleQuery q = moduleQuery(22);
    // Rok = 2010 needs i mod 20 = 10, which is even, so IndTypKoresp = i mod 2 = 0 always holds as
    // well: 2,500 rows.
    const QString where = QStringLiteral("T.Rok=2010  AND T.IndTypKoresp = 0 ");
    QElapsedTimer t;
    // Only the second pass is printed, so the first one absorbs statement preparation and cache
    // warm-up. In each pass the raw fetch runs before the list.
    for (int pass = 0; pass < 2; ++pass) {
        t.start();
        const int raw = rawRows(dane, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(q.selectList, q.from, where));
        const double rawMs = ms(t);
        t.restart();
        dane.setMainQuery(q.selectList, q.from, SqlCondition(where), q.order);
        dane.openMainQuery();
        dane.clientQuery()->fetchAll();
        const double listMs = ms(t);
        if (pass == 1)
            std::printf("List of one year (%d rows):     %8.2f ms  (raw %7.2f ms, ratio %.2f)\n", raw, listMs, rawMs,
                        listMs / rawMs);
    }

    // History of a 50-letter thread (thread 500).
    const qint64 first = 499 * 50 + 1;
    // first = 499*50 + 1 = 24951 is letter 1 of thread 500, since (24951 - 1)/50 + 1 = 500.
    DataSet* history = dane.dataSet(QStringLiteral("HistoriaKorespondencji"));
    for (int pass = 0; pass < 2; ++pass) {
        t.restart();
        const int raw = rawRows(dane, QStringLiteral("SELECT * FROM HistoriaKorespondencji(?, 0, 0)"), {first});
        const double rawMs = ms(t);
        t.restart();
        // The dataset is closed before the parameter is set, so the reopen below runs with the new
        // Ind.
        history->close();
        history->setParam(QStringLiteral("Ind"), first);
        history->open();
        history->fetchAll();
        const double dsMs = ms(t);
        if (pass == 1)
            std::printf("History of a thread (%d rows):  %8.2f ms  (raw %7.2f ms, ratio %.2f)\n", raw, dsMs, rawMs,
                        dsMs / rawMs);
    }
    history->close();

    // The card shown on the 25th letter of that thread.
    valdrin::chancery::TEdytorKsiazkiKanc2 card({&dane, nullptr, nullptr}, nullptr);
    DataSet* ds = dane.dataSet(data::chancery::NewTable);
    card.setDataSet(ds);
    // Letter 24975 has LpWatku 25, so it has both a letter it answers and an answer to it.
    const qint64 id = first + 24;
    // Three passes, of which only the last is printed.
    for (int pass = 0; pass < 3; ++pass) {
        t.restart();
        cardRaw(dane, id, first);
        const double rawMs = ms(t);
        double shown = 0;
        t.restart();
        // A zero-delay shot fires once execModal's event loop runs. The shown time therefore
        // covers locating the record, entering edit and showing the card up to its first event
        // turn. The callback then cancels, which closes the card and returns from execModal.
        QTimer::singleShot(0, &card, [&] {
            shown = ms(t);
            card.BtnCancelClick();
        });
        dane.locateAndOpenRecord(ds, id, true);
        ds->edit();
        card.execModal();
        if (pass == 2)
            std::printf("Card shown on a letter:        %8.2f ms  (raw statements %7.2f ms, ratio %.2f)\n", shown,
                        rawMs, shown / rawMs);
    }
    return 0;
}
