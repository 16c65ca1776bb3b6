// Print-form costs that users notice:
//  1. many labels in one run of text (a shared form must not hang every workstation),
//  2. a card walk of N cards driven by the host with a detail section per card (memory must stay flat),
//  3. a 30-column spreadsheet template filled with N rows, against LibreOffice converting the same
//     data from CSV.
//   bench_reports [cards, default 50000]
#include "reports/rtfreport.h"
#include "reports/xlsxfiller.h"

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

using namespace valdrin::reports;

namespace {

const QByteArray Header = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Liberation Serif;}}\r\n\\pard\\plain \\f0 ";

QByteArray para(const QByteArray& text)
{
    return "{\\insrsid1 " + text + "}{\\insrsid1 \\par }";
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    f.write(data);
}

void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : parts) {
        void* copy = std::malloc(size_t(data.size()));
        std::memcpy(copy, data.constData(), size_t(data.size()));
        zip_file_add(z, name.toUtf8().constData(), zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1),
                     ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int cards = argc > 1 ? std::atoi(argv[1]) : 50000;
    QTemporaryDir dir;

    // 1. Labels in one run of text.
    for (int labels : {40000, 80000, 160000, 320000}) {
        RtfMemoryDataSet persons({"Nazwisko"});
        persons.setObjectName(QStringLiteral("Osoby"));
        persons.appendRow({QStringLiteral("Nowak")});
        TRtfReport report;
        report.RegisterDataset(&persons, QStringLiteral("Osoby"));
        QByteArray text;
        for (int i = 0; i < labels; ++i)
            text += "[Osoby.Nazwisko] ";
        writeFile(dir.filePath(QStringLiteral("labels.rtf")), Header + para(text) + "}");
        report.setInFileName(dir.filePath(QStringLiteral("labels.rtf")));
        QElapsedTimer t;
        t.start();
        report.Execute(dir.filePath(QStringLiteral("labels_out.rtf")));
        std::printf("labels in one run %8d: %7lld ms\n", labels, static_cast<long long>(t.elapsed()));
    }

    // 2. Host-driven card walk: the module's dataset holds one card at a time, a detail list of
    // three rows is refilled for every card (the way the reports module prints all persons).
    {
        RtfMemoryDataSet card({"Id", "Nazwisko", "Imiona", "DataUrodzenia"});
        RtfMemoryDataSet detail({"Nazwa", "Data"});
        TRtfReport report;
        report.RegisterDataset(&card, QStringLiteral("Osoby"));
        report.RegisterDataset(&detail, QStringLiteral("Certyfikaty"));
        int current = 0;
        auto load = [&](int i) {
            card.clearRows();
            card.appendRow({QString::number(i + 1), QStringLiteral("Nazwisko %1").arg(i), QStringLiteral("Jan"),
                            QStringLiteral("01/01/1980")});
            card.first();
        };
        report.DoFirst = [&](TRtfReport*, RtfDataSource* ds, TRtfScanInfoItem*, bool& go) {
            if (ds == &card) {
                current = 0;
                load(0);
            } else if (ds == &detail) {
                detail.clearRows();
                for (int k = 0; k < 3; ++k)
                    detail.appendRow(
                        {QStringLiteral("Świadectwo %1/%2").arg(current).arg(k), QStringLiteral("2001-01-01")});
                detail.first();
            } else if (ds) {
                ds->first();
            }
            go = ds && !ds->eof();
        };
        report.DoNext = [&](TRtfReport*, RtfDataSource* ds, TRtfScanInfoItem*, bool& go) {
            if (ds == &card) {
                if (++current >= cards) {
                    go = false;
                    return;
                }
                load(current);
                return;
            }
            ds->next();
            go = !ds->eof();
        };
        QByteArray body = para("[Skanuj; Tabela=Osoby; ZnakPodziału=4]") +
                          para("Karta [Osoby.Id]: [Osoby.Imiona] [Osoby.Nazwisko], ur. [Osoby.DataUrodzenia]");
        for (int s = 0; s < 3; ++s)
            body += para("[Skanuj; Tabela=Certyfikaty]") + para("- [Certyfikaty.Nazwa] ([Certyfikaty.Data])") +
                    para("[Koniec]");
        body += para("[Koniec]");
        body.replace("Podziału", "Podzia\\'b3u");
        writeFile(dir.filePath(QStringLiteral("cards.rtf")), Header + body + "}");
        report.setInFileName(dir.filePath(QStringLiteral("cards.rtf")));
        const long before = peakRssKb();
        QElapsedTimer t;
        t.start();
        report.Execute(dir.filePath(QStringLiteral("cards_out.rtf")));
        const double s = t.elapsed() / 1000.0;
        std::printf(
            "card walk %d cards, 3 detail sections: %.2f s, %.0f cards/s, %.1f MB out, peak RSS %.1f MB (+%.1f MB)\n",
            cards, s, cards / qMax(s, 0.001),
            QFileInfo(dir.filePath(QStringLiteral("cards_out.rtf"))).size() / 1048576.0, peakRssKb() / 1024.0,
            (peakRssKb() - before) / 1024.0);
    }

    // 3. Spreadsheet: 30 columns, `cards` rows.
    {
        QByteArray strings =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
        QByteArray cells;
        QStringList columns;
        for (int c = 0; c < 30; ++c) {
            columns << QStringLiteral("K%1").arg(c);
            strings += "<si><t>&lt;#MasterQuery.K" + QByteArray::number(c) + "&gt;</t></si>";
            QString ref;
            int n = c + 1;
            while (n > 0) {
                ref.prepend(QChar(u'A' + (n - 1) % 26));
                n = (n - 1) / 26;
            }
            cells += "<c r=\"" + ref.toLatin1() + "2\" t=\"s\"><v>" + QByteArray::number(c) + "</v></c>";
        }
        strings += "</sst>";
        const QString in = dir.filePath(QStringLiteral("t.xlsx"));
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
        for (int r = 0; r < cards; ++r) {
            QVariantList row;
            for (int c = 0; c < 30; ++c)
                row << (c % 3 == 0 ? QVariant(r * 30 + c) : QVariant(QStringLiteral("Tekst %1-%2").arg(r).arg(c)));
            for (int c = 0; c < 30; ++c)
                csv += (c ? "," : "") + row.at(c).toString().toUtf8();
            csv += "\n";
            table.rows << row;
        }
        const long before = peakRssKb();
        XlsxFiller filler;
        filler.addTable(table);
        table.rows.clear();
        QElapsedTimer t;
        t.start();
        filler.fill(in, dir.filePath(QStringLiteral("out.xlsx")));
        std::printf("xlsx filler %d rows x 30 columns: %lld ms, %.1f MB out, peak RSS %.1f MB (+%.1f MB)\n", cards,
                    static_cast<long long>(t.elapsed()),
                    QFileInfo(dir.filePath(QStringLiteral("out.xlsx"))).size() / 1048576.0, peakRssKb() / 1024.0,
                    (peakRssKb() - before) / 1024.0);
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (!office.isEmpty()) {
            writeFile(dir.filePath(QStringLiteral("data.csv")), csv);
            QProcess p;
            t.restart();
            p.start(office,
                    XlsxFiller::officeArguments(dir.path()) +
                        QStringList{QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"),
                                    dir.filePath(QStringLiteral("lo")), dir.filePath(QStringLiteral("data.csv"))});
            p.waitForFinished(-1);
            std::printf("soffice --convert-to xlsx of the same CSV: %lld ms\n", static_cast<long long>(t.elapsed()));
        }
    }
    return 0;
}
