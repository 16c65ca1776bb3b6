// A later copy of the program deciding whether it may run, for the start-up tests.
//   helper_startup <name> <working.lck> <answer: Yes|No|Cancel>
// Prints "<decision> <boxes shown>" (decision: exit, first, second) and the box texts, then exits 0.
#include "platform/messages.h"
#include "platform/singleinstance.h"
#include "shell/startup.h"

#include <QCoreApplication>
#include <cstdio>

using namespace valdrin;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3)
        return 20;
    ScriptedMessages messages;
    messages.setDefaultAnswer(args[2] == QLatin1String("No")       ? Msg::No
                              : args[2] == QLatin1String("Cancel") ? Msg::Cancel
                                                                   : Msg::Yes);
    SingleInstance instance(args[0]);
    const shell::InstanceDecision d = shell::decideInstance(instance, args[1], QString());
    const char* name = d == shell::InstanceDecision::Exit       ? "exit"
                       : d == shell::InstanceDecision::RunFirst ? "first"
                                                                : "second";
    std::printf("%s %d\n", name, int(messages.shown().size()));
    for (const Msg::Box& box : messages.shown())
        std::printf("%d|%d|%s\n", int(box.kind), box.buttons, box.text.toUtf8().replace('\n', "\\n").constData());
    return 0;
}
