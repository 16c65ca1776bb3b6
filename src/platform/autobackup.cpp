/*
 * Keeps the installed backup routine in a function-local static, and reads the day of the last
 * backup from the `AutoArch` setting, either as a day number counted from kDayZero or as an ISO
 * date.
 */
#include "platform/autobackup.h"
#include "platform/settings.h"

namespace valdrin {
namespace {

AutomaticBackup::Routine& routine()
{
    static AutomaticBackup::Routine r;
    return r;
}

const QDate kDayZero(1899, 12, 30);

} // namespace

void AutomaticBackup::setRoutine(Routine r)
{
    routine() = std::move(r);
}

bool AutomaticBackup::isAvailable()
{
    return static_cast<bool>(routine());
}

bool AutomaticBackup::run()
{
    return routine() ? routine()() : false;
}

QDate AutomaticBackup::lastBackupDay(const WorkstationSettings& settings)
{
    const QString name = QStringLiteral("AutoArch");
    if (!settings.exists(name))
        return {};
    const QString text = settings.read(name).toString().trimmed();
    bool ok = false;
    const double number = text.toDouble(&ok); // a whole day number; a fraction (time of day) is dropped
    // Numbers outside 0 to 3000000 (both excluded) and text that is no number fall through to the
    // ISO parse, which gives an invalid date for anything else.
    if (ok && number > 0 && number < 3000000)
        return kDayZero.addDays(static_cast<qint64>(number));
    return QDate::fromString(text, Qt::ISODate);
}

QString AutomaticBackup::dayNumber(const QDate& day)
{
    return QString::number(kDayZero.daysTo(day));
}

bool AutomaticBackup::isDue(const WorkstationSettings& settings, const QDate& today)
{
    const QDate last = lastBackupDay(settings);
    // A missing or unreadable day is due; with today at day number 100, a last day of 93 is not
    // due and 92 is.
    return !last.isValid() || last < today.addDays(-7);
}

} // namespace valdrin
