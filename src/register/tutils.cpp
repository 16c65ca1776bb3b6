/*
 * Static checks on SQL text and small file and value helpers, plus three methods that run
 * statements on the data module's scratch datasets. Those three report failure through m_error and
 * m_lastError instead of throwing. Each clears the error flag first, so hasError describes only
 * the latest of them, while lastError keeps its old text after a success.
 */
#include "register/tutils.h"

#include "dataset/dataset.h"
#include "register/sqlgen.h"
#include "register/tdane.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>

namespace valdrin::data {

namespace {

const QString kNoSelect = QStringLiteral("Brak klauzuli SELECT w zapytaniu");

// Line breaks become blanks so keyword searches and the blank-based cuts below work across lines;
// the length stays the same, so positions still match.
QString flattened(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

// Values bind by position to the names sql::toPositional finds; the loop stops at the shorter
// list, so surplus names stay unbound.
void bindInOrder(DataSet* ds, const QString& text, const QVariantList& params)
{
    const QStringList names = sql::toPositional(text).names;
    for (int i = 0; i < names.size() && i < params.size(); ++i)
        ds->setParam(names.at(i), params.at(i));
}

} // namespace

TUtils::TUtils(TDane& dane)
    : m_dane(dane)
{
}

bool TUtils::isSelect(const QString& text)
{
    return text.trimmed().toUpper().startsWith(QLatin1String("SELECT"));
}

QStringList TUtils::tablesOfQuery(const QString& text)
{
    const QString t = flattened(text);
    const QString upper = t.toUpper();
    const int from = upper.indexOf(QLatin1String("FROM"));
    if (from < 0)
        return {};
    const int start = from + 4;
    int end = upper.indexOf(QLatin1String("WHERE"), start);
    if (end < 0)
        end = t.size();
    QStringList out;
    for (QString item : t.mid(start, end - start).split(QLatin1Char(','))) {
        item = item.trimmed();
        // Each comma item is cut at its first blank or parenthesis: "FROM A a, B b WHERE" gives A
        // and B, and an alias or clause after the last table is dropped with it.
        int cut = 0;
        while (cut < item.size() && item.at(cut) != QLatin1Char(' ') && item.at(cut) != QLatin1Char('(') &&
               item.at(cut) != QLatin1Char(')'))
            ++cut;
        item = item.left(cut);
        if (!item.isEmpty() && !out.contains(item, Qt::CaseInsensitive))
            out << item;
    }
    return out;
}

QString TUtils::parameterColumn(const QString& text)
{
    const QString upper = flattened(text).toUpper();
    const int where = upper.indexOf(QLatin1String("WHERE"));
    if (where < 0)
        return {};
    int colon = upper.indexOf(QLatin1Char(':'), where);
    if (colon < 0)
        return {};
    // Steps back over blanks, colons and equals signs, then over the identifier: in "WHERE X.KOD =
    // :P" the first loop stops on D and the second on the dot, giving KOD.
    int i = colon;
    while (i >= 0 &&
           (upper.at(i) == QLatin1Char(' ') || upper.at(i) == QLatin1Char(':') || upper.at(i) == QLatin1Char('=')))
        --i;
    const int end = i + 1;
    while (i >= 0 &&
           (upper.at(i).isLetterOrNumber() || upper.at(i) == QLatin1Char('_') || upper.at(i) == QLatin1Char('$')))
        --i;
    return upper.mid(i + 1, end - i - 1);
}

bool TUtils::isNumber(const QString& text)
{
    bool ok = false;
    // The system locale's form is tried first, then the C form with a dot, so under a comma locale
    // both "1,5" and "1.5" pass.
    QLocale::system().toDouble(text.trimmed(), &ok);
    if (!ok)
        text.trimmed().toDouble(&ok);
    return ok;
}

bool TUtils::isDate(const QString& text)
{
    const QString t = text.trimmed();
    // "1-2-2020" fails the length test at once; fromString then rejects days that don't exist,
    // such as 31-02-2020.
    if (t.size() != 10 || t.at(2) != QLatin1Char('-') || t.at(5) != QLatin1Char('-'))
        return false;
    return QDate::fromString(t, QStringLiteral("dd-MM-yyyy")).isValid();
}

int TUtils::deleteFiles(const QString& mask)
{
    // The mask's folder picks the directory and its file name is the filter; subfolders are
    // untouched, and a file that can't be removed isn't counted.
    const QFileInfo info(mask);
    const QDir dir = info.dir();
    int n = 0;
    for (const QString& f : dir.entryList({info.fileName()}, QDir::Files))
        if (QFile::remove(dir.filePath(f)))
            ++n;
    return n;
}

QString TUtils::temporaryFileName(const QString& extension)
{
    // The day number counts from 30 December 1899, as the stored templates expect.
    const qint64 day = QDate(1899, 12, 30).daysTo(Clock::today());
    return Paths::tempDir() + QStringLiteral("%1%2%3%4")
                                  .arg(QStringLiteral("tempxls"))
                                  .arg(day)
                                  .arg(QRandomGenerator::global()->bounded(20000))
                                  .arg(extension);
}

bool TUtils::testQuery(const QString& text, const QVariantList& params)
{
    m_error = false;
    if (!isSelect(text)) {
        m_lastError = kNoSelect;
        m_error = true;
        return false;
    }
    DataSet* q = m_dane.tempQuery();
    try {
        q->close();
        q->setCommandText(text);
        bindInOrder(q, text, params);
        // One packet record is enough to show the query runs; -1 is put back on both paths so
        // later users of the shared tempQuery don't keep the limit.
        q->setPacketRecords(1);
        q->open();
        q->close();
        q->setPacketRecords(-1);
    } catch (const std::exception& e) {
        q->setPacketRecords(-1);
        m_lastError = errorText(e);
        m_error = true;
        return false;
    }
    return true;
}

bool TUtils::testMasterDetail(const QString& master, const QString& detail)
{
    m_error = false;
    if (!isSelect(master) || !isSelect(detail)) {
        m_lastError = kNoSelect;
        m_error = true;
        return false;
    }
    DataSet* m = m_dane.tempQuery();
    // Two scratch datasets let the master stay open while the detail opens; on failure both are
    // closed.
    DataSet* s = m_dane.tempQuerySlave();
    try {
        m->close();
        m->setCommandText(master);
        m->open();
        s->close();
        s->setCommandText(detail);
        s->open();
        s->close();
        m->close();
    } catch (const std::exception& e) {
        s->close();
        m->close();
        m_lastError = errorText(e);
        m_error = true;
        return false;
    }
    return true;
}

QString TUtils::firstValue(const QString& text, const QVariantList& params)
{
    m_error = false;
    try {
        const sql::PositionalSql p = sql::toPositional(text);
        // The SQL converted by sql::toPositional runs with params in order; an invalid QVariant
        // result gives an empty string with no error set.
        const QVariant v = m_dane.scalarValue(p.sql, params);
        return v.isValid() ? v.toString() : QString();
    } catch (const std::exception& e) {
        m_lastError = errorText(e);
        m_error = true;
        return {};
    }
}

} // namespace valdrin::data
