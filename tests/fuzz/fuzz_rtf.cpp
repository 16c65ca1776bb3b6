// libFuzzer target: any bytes as a template through the tokeniser and a whole run of the engine.
#include "reports/rtfreport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using namespace valdrin::reports;

namespace {

// Shared input for every run: three in-memory datasets, one left without rows, whose cell values
// hold braces, a backslash and a tab, the characters RTF treats specially.
struct Fixture {
    QTemporaryDir dir;
    RtfMemoryDataSet persons{QStringList{"Imie", "Dom"}};
    RtfMemoryDataSet houses{QStringList{"Nazwa"}};
    RtfMemoryDataSet empty{QStringList{"Imie"}};
    Fixture()
    {
        persons.appendRow({"Jan", "A"});
        persons.appendRow({"Anna", "A"});
        persons.appendRow({"Zoë {x}", "B"});
        houses.appendRow({"Dom\\1"});
        houses.appendRow({"Dom\t2"});
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the temporary directory and datasets are built once per process; each input then
    // truncates and rewrites the same in.rtf.
    static Fixture fixture;
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)tokenizeRtf(rtf);

    // The engine reads its template from the file set by setInFileName, so the bytes go to disk
    // first; if the file cannot be opened, the input is skipped.
    const QString in = fixture.dir.filePath(QStringLiteral("in.rtf"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(rtf);
    f.close();

    TRtfReport report;
    report.RegisterDataset(&fixture.persons, QStringLiteral("Osoby"));
    report.RegisterDataset(&fixture.houses, QStringLiteral("Domy"));
    report.RegisterDataset(&fixture.empty, QStringLiteral("Pusta"));
    report.setNamesTranslator({QStringLiteral("O.I=Osoby.Imie")});
    // Labels the engine does not know: names starting with K go through BarcodeCode, and others
    // come back with angle-bracket tags and RTF control characters added.
    report.UnknownLabel = [](TRtfReport* sender, const QString& name, const QStringList&, TRtfStatusInfo, QString& r) {
        if (name.startsWith(u'K'))
            r = sender->BarcodeCode(name);
        else
            r = name + QStringLiteral("<b>{\\}</b>");
    };
    report.setInFileName(in);
    // Only ERtfReport is caught, so a rejected template ends the run normally; any other exception
    // escapes and libFuzzer reports it as a crash.
    try {
        report.Execute(fixture.dir.filePath(QStringLiteral("out.rtf")));
    } catch (const ERtfReport&) {
    }
    return 0;
}
