// Fills an RTF template from a JSON fixture:
//   helper_rtffill <template.rtf> <data.json> <out.rtf>
// data.json: {"today": "2024-03-05T10:00:00",
//             "datasets": {"Osoby": {"fields": ["Imie", ...], "rows": [["Jan", ...], ...]}},
//             "labels": {"Tytul": "value of an unknown label"}}
#include "platform/clock.h"
#include "reports/rtfreport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace valdrin;
using namespace valdrin::reports;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly three arguments must follow the program name. Too few or too many, an unreadable
    // data file or malformed JSON all end with exit code 1.
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: helper_rtffill <template.rtf> <data.json> <out.rtf>\n");
        return 1;
    }
    QFile dataFile(args.at(2));
    if (!dataFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(2)));
        return 1;
    }
    QJsonParseError parseError;
    // Valid JSON whose top level is not an object passes this check and yields an empty object.
    // The template is then filled with no data sets and no labels.
    const QJsonObject data = QJsonDocument::fromJson(dataFile.readAll(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args.at(2)), qPrintable(parseError.errorString()));
        return 1;
    }
    // The clock is fixed only when "today" is present; otherwise the real time is used.
    if (data.contains(QStringLiteral("today")))
        Clock::setFixed(QDateTime::fromString(data.value(QStringLiteral("today")).toString(), Qt::ISODate));

    // owner is the parent of every data set and of the report, so all of them live until main
    // returns. Each data set is given its JSON key as its object name.
    QObject owner;
    const QJsonObject sets = data.value(QStringLiteral("datasets")).toObject();
    for (auto it = sets.begin(); it != sets.end(); ++it) {
        const QJsonObject set = it.value().toObject();
        QStringList fields;
        for (const QJsonValue f : set.value(QStringLiteral("fields")).toArray())
            fields.append(f.toString());
        auto* ds = new RtfMemoryDataSet(fields, &owner);
        ds->setObjectName(it.key());
        for (const QJsonValue row : set.value(QStringLiteral("rows")).toArray()) {
            QStringList values;
            // QJsonValue::toString gives an empty string for numbers, booleans or null, so every
            // cell in the fixture must be written as a JSON string.
            for (const QJsonValue v : row.toArray())
                values.append(v.toString());
            ds->appendRow(values);
        }
    }
    const QJsonObject labels = data.value(QStringLiteral("labels")).toObject();

    TRtfReport report(&owner);
    report.setInFileName(args.at(1));
    // labels is captured by reference and outlives the report. A name missing from "labels" fills
    // the label with an empty string.
    report.UnknownLabel = [&labels](TRtfReport*, const QString& name, const QStringList&, TRtfStatusInfo,
                                    QString& result) { result = labels.value(name).toString(); };
    try {
        report.Execute(args.at(3));
    } catch (const ERtfReport& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        // Exit code 2 separates a failed report from argument or data errors, which return 1.
        return 2;
    }
    return 0;
}
