#pragma once
#include <QDateTime>
#include <QString>

namespace valdrin::reports {

// Date and time with the format strings users write in templates ("dd.mm.yyyy", "d mmmm yyyy",
// "hh:nn"): d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after an hour), yy yyyy,
// h hh n nn s ss z zzz, t tt, c, am/pm a/p, "/" and ":" separators, quoted literals. Names are
// Polish; month names in the nominative. Short date "dd/mm/yyyy", long date "d mmmm yyyy".
QString formatTemplateDateTime(const QString& format, const QDateTime& when);

// Replaces the first nominative Polish month name by its genitive ("marzec" -> "marca").
QString genitiveMonthNames(QString text);

} // namespace valdrin::reports
