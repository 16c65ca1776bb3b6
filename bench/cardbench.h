#pragma once
// Timing a record card over the module's grid, against reading the same records raw.
#include "benchsupport.h"
#include "dataset/dataset.h"
#include "editors/common/tformtemplate.h"
#include "register/tdane.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace valdrin::bench {

struct CardFigures {
    double open = 0, next100 = 0, okUnchanged = 0;
    double rawOne = 0, raw100 = 0;
};

// Opens `card` on the first row of the grid, walks 100 x Next and closes it with OK unchanged;
// `fetchRaw` reads what the card shows of one record, done for the same rows.
inline CardFigures measureCard(data::TDane& dane, editors::TFormTemplate& card, const QString& table,
                               const std::function<void(data::TDane&, qint64)>& fetchRaw)
{
    CardFigures f;
    data::DataSet* ds = dane.dataSet(table);
    data::DataSet* cq = dane.clientQuery();
    cq->first();
    const qint64 first = cq->fieldByName(QStringLiteral("Id"))->asInteger();
    QElapsedTimer t;
    t.start();
    fetchRaw(dane, first);
    f.rawOne = ms(t);
    QList<qint64> ids;
    for (int i = 1; i <= 100 && i < cq->recordCount(); ++i)
        ids << cq->valueAt(i, cq->fieldIndex(QStringLiteral("Id"))).toLongLong();
    t.restart();
    for (qint64 id : ids)
        fetchRaw(dane, id);
    f.raw100 = ms(t);
    t.restart();
    QTimer::singleShot(0, &card, [&] {
        f.open = ms(t);
        QElapsedTimer n;
        n.start();
        for (int i = 0; i < 100; ++i)
            card.ActNextExecute();
        f.next100 = ms(n);
        n.restart();
        card.BtnOKClick();
        f.okUnchanged = ms(n);
    });
    dane.locateAndOpenRecord(ds, first, true);
    ds->edit();
    card.execModal();
    return f;
}

inline void reportCard(const char* title, const CardFigures& f)
{
    std::printf("%s\n", title);
    std::printf("  open card on a row:   %8.2f ms  (raw fetch %7.2f ms, ratio %.2f)\n", f.open, f.rawOne,
                f.open / f.rawOne);
    std::printf("  100 x Next:           %8.2f ms  (raw fetch %7.2f ms, ratio %.2f)\n", f.next100, f.raw100,
                f.next100 / f.raw100);
    std::printf("  OK, card unchanged:   %8.2f ms\n", f.okUnchanged);
    std::fflush(stdout);
}

} // namespace valdrin::bench
