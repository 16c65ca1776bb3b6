// Template engine throughput: a one-page letter for 1,000 persons, and a 50-column list.
//   bench_rtf [rows of the list, default 10000]
#include "reports/rtfreport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace valdrin::reports;

namespace {

// Declares code page 1250 (\ansicpg1250), so the \'hh escapes in the templates are read in that
// code page; it also sets the paper size and the paragraph defaults every template starts from.
const QByteArray Header =
    "{\\rtf1\\ansi\\ansicpg1250\\uc1\\deff0\\deflang1045{\\fonttbl{\\f0\\froman\\fcharset238 Times New Roman;}}"
    "{\\colortbl;\\red0\\green0\\blue0;}{\\*\\rsidtbl \\rsid1\\rsid2}\\paperw11906\\paperh16838\r\n"
    "\\pard\\plain \\ltrpar\\ql \\f0\\fs24\\lang1045 ";

// Each paragraph gets the same run formatting and rsid, followed by its own \par group; the text
// is inserted raw, so RTF escapes and groups in it pass through unchanged.
QByteArray para(const QByteArray& text)
{
    return "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 " + text +
           "}{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid1 \r\n\\par }";
}

// Peak resident set size in kilobytes (Linux ru_maxrss); a high-water mark that only grows over
// the process's life.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Points the report at the template, times only Execute, and prints the output size and the peak
// RSS. The "+MB" figure is how far the peak rose during this run; because the peak never falls,
// the second run shows only growth beyond the first.
void run(const char* title, TRtfReport& report, const QString& in, const QString& out, int records)
{
    report.setInFileName(in);
    const long before = peakRssKb();
    QElapsedTimer timer;
    timer.start();
    report.Execute(out);
    const qint64 ms = timer.elapsed();
    std::printf("%-34s %7d records %8lld ms %9.1f MB out  peak RSS %6.1f MB (+%.1f MB)\n", title, records,
                static_cast<long long>(ms), QFileInfo(out).size() / 1048576.0, peakRssKb() / 1024.0,
                (peakRssKb() - before) / 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int listRows = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    // Writes a template into the temporary directory and returns its full path for setInFileName.
    auto write = [&dir](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
        return f.fileName();
    };

    // The letter: a page per person, labels split across runs the way Word leaves them.
    RtfMemoryDataSet persons({"Imie", "Nazwisko", "Ulica", "NrDomu", "KodPocztowy", "Miejscowosc", "Dom", "DataUr"});
    // 1000 persons: NrDomu cycles through 1..90 and Dom through 17 house names, so the label
    // values differ from row to row.
    for (int i = 0; i < 1000; ++i)
        persons.appendRow({"Łukasz", QStringLiteral("Żółkiewski-%1").arg(i), "Świętojańska",
                           QString::number(i % 90 + 1), "30-001", "Kraków",
                           QStringLiteral("Dom zakonny nr %1").arg(i % 17), "1970-01-01"});
    // The outer [Skanuj] gives a page per person. The third paragraph splits [Osoby.Imie] across
    // two runs with different formatting, so the engine must join a label whose text spans groups.
    QByteArray letter = Header + para("[Skanuj; Tabela=Osoby; ZnakPodzia\\'b3u=4]") +
                        para("Krak\\'f3w, [Data d\\'b3uga]") +
                        para("{\\b [Osoby.Imi}{\\b\\lang1033 e] [Osoby.Nazwisko]}") +
                        para("ul. [Osoby.Ulica] [Osoby.NrDomu]") + para("[Osoby.KodPocztowy] [Osoby.Miejscowosc]") +
                        para("Dotyczy: [Osoby.Dom], ur. [Osoby.DataUr], nr [Autonumer]");
    // 25 body paragraphs, each with two labels, make the letter about a page long per person.
    for (int i = 0; i < 25; ++i)
        letter += para(
            "Uprzejmie informujemy, \\'bfe zgodnie z decyzj\\'b9 prze\\'b3o\\'bfonych Pan [Osoby.Nazwisko] zostaje "
            "skierowany do domu [Osoby.Dom]. Prosimy o potwierdzenie otrzymania niniejszego pisma.");
    letter += para("[Koniec]") + "}";

    // The list: one table row of 50 cells per record.
    QStringList fields;
    for (int c = 1; c <= 50; ++c)
        fields << QStringLiteral("K%1").arg(c);
    RtfMemoryDataSet list(fields);
    for (int r = 0; r < listRows; ++r) {
        QStringList row;
        for (int c = 1; c <= 50; ++c)
            row << QStringLiteral("W%1/%2 ąę").arg(r).arg(c);
        list.appendRow(row);
    }
    // Row definition of 50 cells, right edges at c*300 twips (300, 600, … 15000); each cell holds
    // one [Lista.Kc] label.
    QByteArray table = "\\trowd\\trgaph70\\trleft0";
    for (int c = 1; c <= 50; ++c)
        table += "\\clbrdrt\\brdrs\\brdrw10 \\cellx" + QByteArray::number(c * 300);
    table += "\r\n\\pard\\plain \\ltrpar\\ql \\intbl ";
    for (int c = 1; c <= 50; ++c)
        table += "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\fs16\\insrsid1 [Lista.K" + QByteArray::number(c) + "]}\\cell ";
    table += "\\row \\pard\\plain \\ltrpar\\ql \r\n";
    // The [Skanuj; Tabela=Lista]…[Koniec] pair repeats the table row once per record of the list.
    const QByteArray listRtf =
        Header + para("Lista") + para("[Skanuj; Tabela=Lista]") + table + para("[Koniec]") + para("[Lp]") + "}";

    // One report holds both datasets; the two runs only swap the template file.
    TRtfReport report;
    report.RegisterDataset(&persons, QStringLiteral("Osoby"));
    report.RegisterDataset(&list, QStringLiteral("Lista"));
    run("letter, one page per person", report, write("letter.rtf", letter), dir.filePath("letter-out.rtf"),
        persons.recordCount());
    run("list, 50 columns", report, write("list.rtf", listRtf), dir.filePath("list-out.rtf"), list.recordCount());
    return 0;
}
