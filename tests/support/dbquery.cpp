/*
 * Runs a query or a statement on a caller's attachment, each in a transaction started and
 * committed inside the call; value reduces the fetched rows to one cell.
 */
#include "support/dbquery.h"

#include "fb/attachment.h"
#include "fb/statement.h"
#include "fb/transaction.h"

namespace valdrin::test {

QList<QVariantList> rows(fb::Attachment& att, const QString& sql, const QVariantList& params)
{
    fb::Transaction tr(att);
    tr.start();
    QList<QVariantList> result;
    {
        fb::Statement st(att, tr, sql);
        st.setParams(params);
        st.open();
        while (st.fetch())
            result << st.values();
    }
    tr.commit();
    return result;
}

QVariant value(fb::Attachment& att, const QString& sql, const QVariantList& params)
{
    const QList<QVariantList> r = rows(att, sql, params);
    // Every row is fetched and kept even though only one cell is used; no rows, or a first row
    // without columns, gives an invalid QVariant.
    return r.isEmpty() || r.at(0).isEmpty() ? QVariant() : r.at(0).at(0);
}

void exec(fb::Attachment& att, const QString& sql, const QVariantList& params)
{
    fb::Transaction tr(att);
    tr.start();
    {
        fb::Statement st(att, tr, sql);
        st.setParams(params);
        st.execute();
    }
    tr.commit();
}

} // namespace valdrin::test
