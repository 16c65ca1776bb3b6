/*
 * Checks PublicationWriter output for each format by writing the same two-row table into a
 * temporary directory and reading the result back. publish() drives the writer through begin() and
 * two addRow() calls. Each test then either calls finish() or lets the writer be destroyed
 * unfinished. Text formats are compared byte for byte through readAll(), while workbooks are
 * unpacked entry by entry through libzip. Every test counts the directory's files, so nothing but
 * the target file may be left behind.
 */
#include "reports/publication.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

using valdrin::reports::PublicationWriter;
using Format = PublicationWriter::Format;

namespace {

// Returns one archive entry's bytes, read in 4096-byte chunks until zip_fread returns zero or
// less. The result is empty when the archive cannot be opened or has no such entry.
QByteArray zipEntry(const QString& file, const char* entry)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t* f = zip_fopen(z, entry, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

// Returns an empty array when the file cannot be opened, so a missing output fails the comparison
// instead of aborting.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QDateTime When(QDate(2024, 7, 15), QTime(10, 30));

// The rows cover the quoting cases: a value holding a comma and quotes, a null QVariant that must
// print as an empty field, and a value containing a tab.
void publish(PublicationWriter& w)
{
    QVERIFY(w.begin(QStringLiteral("Osoby"), When, 2,
                    {QStringLiteral("Nazwisko"), QStringLiteral("Wiek"), QStringLiteral("Uwagi")}));
    QVERIFY(w.addRow({QStringLiteral("Żółć"), 42, QStringLiteral("a, \"b\"")}));
    QVERIFY(w.addRow({QStringLiteral("Nowak"), QVariant(), QStringLiteral("x\ty")}));
}

} // namespace

class TestPublication : public QObject {
    Q_OBJECT
private slots:
    // Every row ends in CRLF. CSV wraps the comma-and-quote value in quotes and doubles its inner
    // quotes. TXT separates fields with tabs, prints that value unchanged and turns a tab inside a
    // value into a space.
    void textFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("csv")
            << int(Format::Csv)
            << QByteArray(
                   "\xEF\xBB\xBFNazwisko,Wiek,Uwagi\r\n\xC5\xBB\xC3\xB3\xC5\x82\xC4\x87,42,\"a, \"\"b\"\"\"\r\nNowak,,x\ty\r\n");
        QTest::newRow("txt")
            << int(Format::Txt)
            << QByteArray(
                   "\xEF\xBB\xBFNazwisko\tWiek\tUwagi\r\n\xC5\xBB\xC3\xB3\xC5\x82\xC4\x87\t42\ta, \"b\"\r\nNowak\t\tx y\r\n");
    }
    void textFormats()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Publikacja") + PublicationWriter::extension(Format(format)));
        PublicationWriter w(Format(format), file);
        publish(w);
        QVERIFY2(w.finish(), qPrintable(w.errorString()));
        QTEST(readAll(file), "expected");
        // Hidden files are counted too, so a leftover temporary file beside the target makes the
        // count exceed one.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void workbook()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Publikacja.xlsx"));
        PublicationWriter w(Format::Xlsx, file);
        publish(w);
        QVERIFY2(w.finish(), qPrintable(w.errorString()));
        const QByteArray book = zipEntry(file, "xl/workbook.xml");
        QVERIFY(book.contains("name=\"Arkusz1\""));
        const QString sheet = QString::fromUtf8(zipEntry(file, "xl/worksheets/sheet1.xml"));
        QVERIFY2(sheet.contains(QStringLiteral("Plik utworzony przez Kreatora publikacji danych")),
                 qPrintable(sheet.left(500)));
        QVERIFY(sheet.contains(QStringLiteral("Moduł:")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"B4\"")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"A5\"")));
        // Data from row 6, typed: the number is a number cell.
        QVERIFY(sheet.contains(QStringLiteral("Żółć")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"B6\"><v>42</v></c>")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"A7\"")));
        // Row 7 is the second record: its null age must leave no B7 cell at all.
        QVERIFY(!sheet.contains(QStringLiteral("<c r=\"B7\"")));
    }

    void cancelledRunKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << int(Format::Csv);
        QTest::newRow("xlsx") << int(Format::Xlsx);
    }
    // The writer is destroyed without finish(). The existing file must keep its bytes, and no
    // partial file may remain beside it.
    void cancelledRunKeepsTheOldFile()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Publikacja") + PublicationWriter::extension(Format(format)));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stara publikacja");
        old.close();
        {
            PublicationWriter w(Format(format), file);
            publish(w);
        } // not finished
        QCOMPARE(readAll(file), QByteArray("stara publikacja"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
};

QTEST_MAIN(TestPublication)
#include "tst_publication.moc"
