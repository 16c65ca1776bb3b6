// A second copy of the program for the single-instance tests.
//   helper_instance send <working.lck> <name> <code> <parameter>   exit code: the send result (0 = sent);
//                                                                  10 when no other copy held the lock
//   helper_instance raw <name> <line>                              writes the line as is; exit 0 on "ERR",
//                                                                  1 on "OK", 3 on anything else
//   helper_instance crash <name>                                   becomes the first copy and dies without
//                                                                  cleaning up (exit 0)
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <unistd.h>

using namespace valdrin;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("send") && args.size() == 5) {
        SingleInstance instance(args[2]);
        if (instance.start() != SingleInstance::StartResult::AnotherRuns)
            return 10;
        const InstanceCommand command{args[3].toInt(), args[4].toLongLong()};
        return static_cast<int>(SingleInstance::send(args[1], command, args[2]));
    }
    if (mode == QLatin1String("raw") && args.size() == 3) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::serverNameFor(args[1]));
        if (!socket.waitForConnected(5000))
            return 3;
        socket.write(args[2].toUtf8());
        QByteArray answer;
        while (!answer.contains('\n') && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000)))
            answer += socket.readAll();
        return answer == "ERR\n" ? 0 : answer == "OK\n" ? 1 : 3;
    }
    if (mode == QLatin1String("crash") && args.size() == 2) {
        SingleInstance instance(args[1]);
        if (instance.start() != SingleInstance::StartResult::First)
            return 10;
        ::_exit(0);
    }
    return 20;
}
