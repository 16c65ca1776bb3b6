// Print-form costs that users notice:
//  1. many labels in one run of text (a shared form must not hang every workstation),
//  2. the reports module printing N persons of a real register on a one-page form with three detail
//     sections (cards per second; memory must stay flat as N grows),
//  3. a 30-column spreadsheet template filled with N rows, against LibreOffice converting the same
//     data from CSV.
//   bench_reports [cards, default 50000]
// The register is generated into an embedded database (N persons, four detail rows each). The
// comparison with LibreOffice runs when `soffice` is on the path; on Debian or Ubuntu install it with
//   sudo apt-get install -y --no-install-recommends libreoffice-calc
#include "fb/interrupt.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "register/tdane.h"
#include "reports/reportsdata.h"
#include "reports/rtfreport.h"
#include "reports/xlsxfiller.h"
#include "support/schemadb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <zip.h>

using namespace valdrin;
using namespace valdrin::reports;

namespace {

// Minimal RTF prologue: it opens the document group, declares font 0 and starts a plain paragraph.
// Every template built from it appends paragraphs and then a final "}" that closes the group
// opened here.
const QByteArray Header = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Liberation Serif;}}\r\n\\pard\\plain \\f0 ";

// Yields one paragraph: the text in its own run group, followed by a separate \par group. The text
// goes in as raw bytes, so any braces or backslashes in it act as RTF control, not as literal
// characters.
QByteArray para(const QByteArray& text)
{
    return "{\\insrsid1 " + text + "}{\\insrsid1 \\par }";
}

// Reads the process's peak resident set size; on Linux ru_maxrss is in kilobytes, which is why
// callers divide by 1024 to print MB. It is a high-water mark that never falls, so each reading is
// the peak so far.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Exits the whole benchmark with status 1 when the file cannot be opened for writing, so no timing
// runs on a missing or stale template.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    f.write(data);
}

// Builds a zip package from (entry name, bytes) pairs, truncating any existing file at that path;
// entry names are stored as UTF-8.
void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : parts) {
        // libzip reads source buffers only when zip_close writes the archive. Passing 1 as the
        // last argument of zip_source_buffer makes libzip free this malloc'd copy itself, so the
        // bytes stay valid until then whatever happens to the caller's list.
        void* copy = std::malloc(size_t(data.size()));
        std::memcpy(copy, data.constData(), size_t(data.size()));
        zip_file_add(z, name.toUtf8().constData(), zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1),
                     ZIP_FL_ENC_UTF_8);
    }
    // Only here is the archive actually written to disk, with all parts added above.
    zip_close(z);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Card count from the first argument; atoi yields 0 for non-numeric text, which makes the
    // register, the card runs and the spreadsheet all empty.
    const int cards = argc > 1 ? std::atoi(argv[1]) : 50000;
    // Every template, output, database and CSV file of the run lives here, and the directory is
    // removed when main returns.
    QTemporaryDir dir;

    // 1. Labels in one run of text.
    for (int labels : {40000, 80000, 160000, 320000}) {
        // One row with one field, so every label in the run resolves to the same value. Only the
        // label count changes between passes, and it doubles each time (40000 to 320000); time
        // that grows faster than the count points at per-run cost.
        RtfMemoryDataSet persons({"Nazwisko"});
        persons.setObjectName(QStringLiteral("Osoby"));
        persons.appendRow({QStringLiteral("Nowak")});
        TRtfReport report;
        report.RegisterDataset(&persons, QStringLiteral("Osoby"));
        QByteArray text;
        // One text run of `labels` copies of a 17-byte label, e.g. 40000 copies give 680000 bytes
        // in a single RTF group.
        for (int i = 0; i < labels; ++i)
            text += "[Osoby.Nazwisko] ";
        // The trailing "}" balances the "{\\rtf1" opened by Header.
        writeFile(dir.filePath(QStringLiteral("labels.rtf")), Header + para(text) + "}");
        report.setInFileName(dir.filePath(QStringLiteral("labels.rtf")));
        // Only Execute is timed; writing the template and setting the file name stay outside the
        // measurement.
        QElapsedTimer t;
        t.start();
        report.Execute(dir.filePath(QStringLiteral("labels_out.rtf")));
        std::printf("labels in one run %8d: %7lld ms\n", labels, static_cast<long long>(t.elapsed()));
    }

    // 2. The reports module's card walk over a real register: every person on a one-page form with
    // three detail sections, each card and its detail lists read from the database as it is printed.
    {
        ScriptedMessages quiet;
        // Set before the schema database and the data module are created, so both see the
        // temporary directory as VALDRIN_HOME.
        qputenv("VALDRIN_HOME", dir.path().toUtf8());
        test::SchemaDatabase db(QStringLiteral("register.fdb"));
        // Without a usable database the benchmark prints the reason and stops with status 1 before
        // any timing.
        if (!db.isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.errorString()));
            return 1;
        }
        data::TDane dane;
        dane.setConnectionParams(db.params());
        dane.connect(false);
        QElapsedTimer gen;
        gen.start();
        {
            // All four inserts run in the data module's own transaction, so the whole register is
            // committed once, after the loop.
            fb::Attachment& a = dane.database();
            fb::Transaction& tr = dane.transaction();
            fb::Statement person(
                a, tr,
                QStringLiteral("INSERT INTO Osoby (Id, Nazwisko, Imiona, DataUrodzenia, Zmarl, Archiwum) "
                               "VALUES (?, ?, ?, ?, 'F', 'F')"));
            fb::Statement certificate(
                a, tr, QStringLiteral("INSERT INTO Certyfikaty (Id, IndOsoba, Nazwa, Data) VALUES (?, ?, ?, ?)"));
            fb::Statement journey(
                a, tr,
                QStringLiteral("INSERT INTO Podroze (Id, IndOsoba, Cel, Miejsce, DataOd) VALUES (?, ?, ?, ?, ?)"));
            fb::Statement course(
                a, tr,
                QStringLiteral("INSERT INTO SzkoleniaKursy (Id, IndOsoba, Organizator, DataOd) VALUES (?, ?, ?, ?)"));
            // Person ids run 1..cards. The birth date is 8-digit text built from i with month
            // 01–12 and day 01–28, so it is always a real date; i = 13 gives month 2 and day 14,
            // "19800214".
            for (int i = 1; i <= cards; ++i) {
                person.setParams({i, QStringLiteral("Nazwisko %1").arg(i), QStringLiteral("Jan Maria"),
                                  QStringLiteral("1980%1%2")
                                      .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                      .arg(1 + i % 28, 2, 10, QLatin1Char('0'))});
                person.execute();
                for (int k = 0; k < 2; ++k) {
                    // Certificate ids 2*i+k give each person two ids (i=1: 2 and 3; i=2: 4 and 5)
                    // that no other person uses.
                    certificate.setParams(
                        {2 * i + k, i, QStringLiteral("Świadectwo %1/%2").arg(i).arg(k), QDate(2001, 1, 1 + k)});
                    certificate.execute();
                }
                // Journey and course rows reuse the person id as their own id, which stays unique
                // because there is exactly one of each per person.
                journey.setParams(
                    {i, i, QStringLiteral("Rekolekcje"), QStringLiteral("Częstochowa"), QDate(2010, 5, 1)});
                journey.execute();
                course.setParams({i, i, QStringLiteral("Kuria"), QDate(2015, 9, 1)});
                course.execute();
            }
            // One commit for the whole generated register; the timer started above therefore
            // includes the commit.
            dane.commit(true);
        }
        std::fprintf(stderr, "generated %d persons with 4 detail rows each in %lld ms\n", cards,
                     static_cast<long long>(gen.elapsed()));

        // What a statement call costs when it is made interruptibly (on the helper thread).
        for (const bool interruptible : {false, true}) {
            // Built only on the second pass and destroyed at the end of it, so the first pass
            // measures plain statement calls and the second the same calls with the interruptible
            // helper attached.
            std::unique_ptr<fb::InterruptibleCalls> calls;
            if (interruptible)
                calls = std::make_unique<fb::InterruptibleCalls>(dane.database());
            fb::Statement st(dane.database(), dane.transaction(), QStringLiteral("SELECT Id FROM Osoby WHERE Id = ?"));
            QElapsedTimer t;
            t.start();
            // 20000 primary-key lookups, each opened and fetched to the end; when cards is below
            // 20000, the ids above it just return no row.
            for (int i = 1; i <= 20000; ++i) {
                st.setParam(0, i);
                st.open();
                while (st.fetch()) {
                }
            }
            std::printf("20000 single-row selects %s: %lld ms\n", interruptible ? "interruptible" : "direct       ",
                        static_cast<long long>(t.elapsed()));
        }

        reports::TReportsData reportsData(dane, nullptr);
        reportsData.loadTranslator();
        // The outer [Skanuj]…[Koniec] pair walks the persons. Inside it three nested pairs walk
        // certificates, journeys and courses, so each card reads its own detail lists while it is
        // printed; the last [Koniec] closes the outer scan.
        QByteArray body = para("[Skanuj; Tabela=Osoby; ZnakPodziału=4]") +
                          para("Karta [Osoby.Id]: [Osoby.Imiona] [Osoby.Nazwisko], ur. [Osoby.DataUrodzenia]") +
                          para("[Skanuj; Tabela=Certyfikaty]") + para("- [Certyfikaty.Nazwa] ([Certyfikaty.Data])") +
                          para("[Koniec]") + para("[Skanuj; Tabela=Podroze]") +
                          para("- [Podroze.Cel], [Podroze.Miejsce] ([Podroze.DataOd])") + para("[Koniec]") +
                          para("[Skanuj; Tabela=SzkoleniaKursy]") + para("- [SzkoleniaKursy.Organizator]") +
                          para("[Koniec]") + para("[Koniec]");
        // The keyword's non-ASCII letter is stored as an RTF hex escape, matching the \ansi
        // header, instead of the raw UTF-8 bytes the source literal has.
        body.replace("Podziału", "Podzia\\'b3u");
        writeFile(dir.filePath(QStringLiteral("cards.rtf")), Header + body + "}");
        // Three runs at 10%, 50% and 100% of the register, e.g. 5000, 25000 and 50000 cards for
        // the default. Peak RSS is printed after each, so flat memory shows as a peak that barely
        // rises from run to run.
        for (const int n : {cards / 10, cards / 2, cards}) {
            QList<qint64> ids;
            for (int i = 1; i <= n; ++i)
                ids << i;
            // Hands ids 1..n over as the cards to print; a new list replaces the previous run's.
            reportsData.setCards(13, QStringLiteral("Osoby"), ids);
            const QString out = dir.filePath(QStringLiteral("cards_out.rtf"));
            QElapsedTimer t;
            t.start();
            // An empty returned path means the fill failed, and the benchmark then stops with
            // status 1 (after closing the datasets).
            const QString written = reportsData.fillRtf(dir.filePath(QStringLiteral("cards.rtf")), out);
            const double secs = t.elapsed() / 1000.0;
            // Closes the datasets the card walk opened before the next run sets new cards.
            reportsData.CloseOpenedDatasets();
            if (written.isEmpty())
                return 1;
            // Seconds are clamped to at least 1 ms, so a run that rounds to 0 ms gives a finite
            // cards-per-second figure.
            std::printf("card walk from the database %6d cards, 3 detail sections: %.2f s, %.0f cards/s, %.1f MB "
                        "out, peak RSS so far %.1f MB\n",
                        n, secs, n / qMax(secs, 0.001), QFileInfo(out).size() / 1048576.0, peakRssKb() / 1024.0);
        }
        dane.disconnect();
    }

    // 3. Spreadsheet: 30 columns, `cards` rows.
    {
        // Shared string table with one entry per column, the text "<#MasterQuery.Kc>" escaped for
        // XML; entry c has index c, which the cells below refer to.
        QByteArray strings =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
        QByteArray cells;
        QStringList columns;
        // Fill columns are named K0..K29, matching the tags written into the shared strings.
        for (int c = 0; c < 30; ++c) {
            columns << QStringLiteral("K%1").arg(c);
            strings += "<si><t>&lt;#MasterQuery.K" + QByteArray::number(c) + "&gt;</t></si>";
            QString ref;
            // Converts the 1-based column number to letters in bijective base 26: c = 0 gives "A"
            // and c = 25 gives "Z". c = 26 gives n = 27, then 'A', then n = 1, then "AA"; c = 29
            // gives "AD", the right edge of the defined name in workbook.xml.
            int n = c + 1;
            while (n > 0) {
                ref.prepend(QChar(u'A' + (n - 1) % 26));
                n = (n - 1) / 26;
            }
            // Each cell of row 2 is a shared-string cell (t="s") whose value is the index of its
            // tag.
            cells += "<c r=\"" + ref.toLatin1() + "2\" t=\"s\"><v>" + QByteArray::number(c) + "</v></c>";
        }
        strings += "</sst>";
        const QString in = dir.filePath(QStringLiteral("t.xlsx"));
        // Writes the smallest package the template needs: content types, the root relationship, a
        // workbook with one sheet "A" and the defined name __MasterQuery__ spanning A2:AD2, the
        // workbook relationships, the shared strings and the sheet.
        writeZip(
            in,
            {
                {QStringLiteral("[Content_Types].xml"),
                 R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>)"},
                {QStringLiteral("_rels/.rels"),
                 R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
                {QStringLiteral("xl/workbook.xml"),
                 R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="A" sheetId="1" r:id="rId1"/></sheets><definedNames><definedName name="__MasterQuery__">A!$A$2:$AD$2</definedName></definedNames></workbook>)"},
                {QStringLiteral("xl/_rels/workbook.xml.rels"), R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
                {QStringLiteral("xl/sharedStrings.xml"), strings},
                {QStringLiteral("xl/worksheets/sheet1.xml"),
                 R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="2">)" +
                     cells + "</row></sheetData></worksheet>"},
            });
        XlsxTable table{QStringLiteral("MasterQuery"), columns, {}, {}, {}};
        QByteArray csv;
        // Every third column (c = 0, 3, …) holds the integer r*30+c and the rest hold text: r = 2
        // gives 60 for c = 0 and "Tekst 2-4" for c = 4. The CSV line carries the same values
        // joined by commas without quoting, which works because no value contains a comma.
        for (int r = 0; r < cards; ++r) {
            QVariantList row;
            for (int c = 0; c < 30; ++c)
                row << (c % 3 == 0 ? QVariant(r * 30 + c) : QVariant(QStringLiteral("Tekst %1-%2").arg(r).arg(c)));
            for (int c = 0; c < 30; ++c)
                csv += (c ? "," : "") + row.at(c).toString().toUtf8();
            csv += "\n";
            table.rows << row;
        }
        // The peak here already includes the rows and the CSV built above, so the "+MB" printed
        // later is growth beyond that.
        const long before = peakRssKb();
        XlsxFiller filler;
        filler.addTable(table);
        table.rows.clear();
        QElapsedTimer t;
        t.start();
        filler.fill(in, dir.filePath(QStringLiteral("out.xlsx")));
        // The second call to peakRssKb minus `before` is the rise of the high-water mark during
        // addTable and fill; 0 means the fill stayed under the earlier peak.
        std::printf("xlsx filler %d rows x 30 columns: %lld ms, %.1f MB out, peak RSS %.1f MB (+%.1f MB)\n", cards,
                    static_cast<long long>(t.elapsed()),
                    QFileInfo(dir.filePath(QStringLiteral("out.xlsx"))).size() / 1048576.0, peakRssKb() / 1024.0,
                    (peakRssKb() - before) / 1024.0);
        // The LibreOffice comparison runs only when soffice is found on PATH; otherwise the
        // section ends after the filler timing.
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (!office.isEmpty()) {
            writeFile(dir.filePath(QStringLiteral("data.csv")), csv);
            QProcess p;
            t.restart();
            // The same CSV rows are converted to xlsx into the "lo" subdirectory, starting from
            // the arguments XlsxFiller supplies for the temporary directory.
            p.start(office,
                    XlsxFiller::officeArguments(dir.path()) +
                        QStringList{QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                                    dir.filePath(QStringLiteral("lo")), dir.filePath(QStringLiteral("data.csv"))});
            // Waits with no timeout; the exit status is not examined, so the printed time covers
            // the process however it ended.
            p.waitForFinished(-1);
            std::printf("soffice --convert-to xlsx of the same CSV: %lld ms\n", static_cast<long long>(t.elapsed()));
        }
    }
    return 0;
}
