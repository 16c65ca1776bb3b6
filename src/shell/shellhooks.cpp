#include "shell/shellhooks.h"

#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"

#include <QDesktopServices>
#include <QProcess>

namespace valdrin::shell {

ShellHooks& hooks()
{
    static ShellHooks h;
    return h;
}

void runHook(const std::function<void()>& hook)
{
    if (hook)
        hook();
    else
        Msg::information(NotAvailableText);
}

QVariant shellSetting(const QString& name, const QVariant& defaultValue)
{
    if (hooks().readSetting)
        return hooks().readSetting(name, defaultValue);
    return defaultValue;
}

bool shellFlag(const QString& name)
{
    const QVariant v = shellSetting(name, false);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return !s.isEmpty() && s != u"0" && s.compare(u"false", Qt::CaseInsensitive) != 0;
    }
    return v.toBool();
}

bool openUrl(const QUrl& url)
{
    if (hooks().openUrl)
        return hooks().openUrl(url);
    return QDesktopServices::openUrl(url);
}

bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDir)
{
    ProgramLog::add(QStringLiteral("Uruchomienie programu: %1").arg(program));
    if (hooks().startProgram)
        return hooks().startProgram(program, arguments, workingDir);
    return QProcess::startDetached(program, arguments, workingDir);
}

QString programDir()
{
    if (hooks().programDir)
        return hooks().programDir();
    return Paths::programDir();
}

} // namespace valdrin::shell
