// libFuzzer target: any text as a typed or stored partial date. Conversions keep their shapes,
// a validated value validates again to itself, the earliest day never lies after the latest,
// and a search condition carries nothing of the input but digits.
#include "dataset/partialdate.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

using namespace valdrin;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool digitsAndBlanks(const QString& s)
{
    for (QChar c : s)
        if (c != u' ' && !(c >= u'0' && c <= u'9'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64)
        return 0;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDate today(2026, 12, 14);

    const QString stored = PartialDate::toStored(input);
    check(stored.size() == 8 && digitsAndBlanks(stored));
    check(PartialDate::toStored(PartialDate::toShown(stored)) == stored);

    for (const PartialDate::Mode mode : {PartialDate::Mode::Bound, PartialDate::Mode::Search}) {
        const PartialDate::Validation v = PartialDate::validate(input, mode, true, today);
        if (!v.ok())
            continue;
        const PartialDate::Validation again = PartialDate::validate(v.text, mode, true, today);
        check(again.ok() && again.text == v.text);
    }

    const QDate earliest = PartialDate::toDate(stored, PartialDate::Bound::Earliest, today);
    const QDate latest = PartialDate::toDate(stored, PartialDate::Bound::Latest, today);
    check(earliest.isValid() == latest.isValid());
    check(!earliest.isValid() || earliest <= latest);
    if (PartialDate::isComplete(stored) && earliest.isValid())
        check(PartialDate::fromDate(earliest) == stored);

    static const QRegularExpression safe(
        QStringLiteral("^( and (C = '\\d{8}'|C = '\\d{4}-\\d{2}-\\d{2}'|extract \\((day|month|year) from C\\) = \\d+"
                       "|substring\\(C from \\d for \\d\\) = '\\d+'))*$"));
    for (const QString& raw : {input, stored})
        for (const PartialDate::Column kind : {PartialDate::Column::Text, PartialDate::Column::Date})
            check(safe.match(PartialDate::sqlCondition(raw, QStringLiteral("C"), kind)).hasMatch());
    return 0;
}
