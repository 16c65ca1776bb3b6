/*
 * Builds and reads the name translation list that maps report labels to table and field names.
 * generateNamesTranslation first reads the object catalogue to learn each table's label. It then
 * walks the field catalogue in the same read-only transaction and emits one line per field, plus a
 * reference line when the field points at another table. readNamesTranslationFile loads the same
 * kind of lines from a file.
 */
#include "reports/namestranslator.h"

#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/codec1250.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace valdrin::reports {

QStringList generateNamesTranslation(fb::Attachment& attachment)
{
    QStringList lines;
    fb::Transaction tr(attachment, fb::TransactionOptions{.readOnly = true});
    QHash<QString, QString> reportNames; // object (upper case) -> its name in labels
    {
        fb::Statement st(attachment, tr,
                         QStringLiteral("SELECT NAZWAOBIEKTU, NAZWARAPORT FROM QRN$OBIEKTY ORDER BY NAZWAOBIEKTU"));
        st.open();
        while (st.fetch()) {
            const QString object = st.value(0).toString().trimmed();
            const QString shown = st.value(1).toString().trimmed();
            // Keyed in upper case so the field rows below find their table whatever its case; a
            // blank label falls back to the object's own name.
            reportNames.insert(object.toUpper(), shown.isEmpty() ? object : shown);
        }
    }
    fb::Statement st(attachment, tr,
                     QStringLiteral("SELECT NAZWAOBIEKTU, NAZWAPOLA, NAZWARAPORT, OBIEKTPODRZEDNY FROM QRN$POLA "
                                    "ORDER BY NAZWAOBIEKTU, NAZWAPOLA"));
    st.open();
    while (st.fetch()) {
        const QString object = st.value(0).toString().trimmed();
        const QString field = st.value(1).toString().trimmed();
        QString shown = st.value(2).toString().trimmed();
        const QString target = st.value(3).toString().trimmed();
        if (object.isEmpty() || field.isEmpty())
            continue;
        if (shown.isEmpty())
            shown = field;
        const QString table = reportNames.value(object.toUpper(), object);
        // For object OSOBY labelled "Osoby" and field IMIE labelled "Imię" this gives
        // "Osoby.Imię=OSOBY.IMIE".
        lines << table + u'.' + shown + u'=' + object + u'.' + field;
        if (!target.isEmpty())
            lines << table + u'.' + shown + QStringLiteral(".[]=") + target;
    }
    tr.rollback();
    return lines;
}

QStringList readNamesTranslationFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 are read as Windows-1250 instead.
    if (utf8.hasError())
        text = fromWin1250(bytes);
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.contains(u'='))
            lines << line;
    }
    return lines;
}

} // namespace valdrin::reports
