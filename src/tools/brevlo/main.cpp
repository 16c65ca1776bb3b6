// Brevlo: the template field picker. Started by the main program with "/db=<database>"; shows the
// program's modules and drags section and field labels into a word-processor template.
#include "tools/brevlo/fieldpicker.h"
#include "fb/attachment.h"
#include "fb/embedded.h"
#include "platform/databaseinf.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/settings.h"
#include "platform/terminationsignals.h"
#include "shell/application.h"
#include "tools/brevlo/fieldpickerwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

using namespace valdrin;

int main(int argc, char* argv[])
{
    // The command line is read before any window exists: the usage screen needs no display.
    data::FieldPicker::Arguments args;
    {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Brevlo"));
        // The database administrator's password is a workstation setting, as in the main program.
        const ConnectionParameters defaults = DatabaseInf::defaults(WorkstationSettings::instance());
        args = data::FieldPicker::parseArguments(QCoreApplication::arguments(), QStringLiteral("SYSDBA"),
                                                 defaults.password);
    }
    for (const QString& a : args.unrecognised)
        std::fprintf(stderr, "%s\n", qPrintable(data::FieldPicker::unrecognisedText(a)));
    if (args.usage) {
        for (const QString& line : data::FieldPicker::usageLines())
            std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
        std::string enter;
        std::getline(std::cin, enter);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brevlo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Asystent projektowania formularzy wydruków"));
    // Before the database engine loads: the engine keeps handlers that are in place when it starts
    // (see fb::detail::EngineCall) and would otherwise take SIGTERM and SIGINT for itself.
    TerminationSignals termination;
    bool terminated = false;
    QObject::connect(&termination, &TerminationSignals::requested, &app, [&terminated] {
        terminated = true;
        QApplication::exit(0);
    });
    shell::installPolishTranslations(app);
    shell::installMessageBoxPresenter();
    shell::FieldPickerWindow window;
    std::unique_ptr<fb::Attachment> attachment;
    window.show();
    QTimer::singleShot(0, &window, [&] {
        try {
            fb::ConnectionParams params;
            params.database = args.database;
            params.user = args.user;
            params.password = args.password;
            params.charset = QStringLiteral("UTF8");
            attachment = fb::Attachment::attach(params);
            window.load(*attachment);
        } catch (const std::exception& e) {
            Msg::error(errorText(e));
        }
    });
    const int result = QApplication::exec();
    if (terminated)
        fb::shutdownEngine(); // ends every attachment at once; the detach below finds them gone
    attachment.reset();
    return result;
}
