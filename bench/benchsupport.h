#pragma once
// What every benchmark program sets up and measures with.
#include "platform/messages.h"
#include "platform/settings.h"
#include "register/tdane.h"
#include "support/schemadb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace valdrin::bench {

inline double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Peak resident memory of this process so far, in kB (VmHWM).
inline long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The program's surroundings: offscreen widgets, message boxes answered quietly, and a program
// directory with workstation settings of its own.
class Environment {
public:
    Environment(int& argc, char** argv)
        : app(offscreen(argc), argv)
        , settings(homeFiles(dir))
    {
        WorkstationSettings::setInstance(&settings);
    }

    QApplication app;
    ScriptedMessages quiet;
    QTemporaryDir dir;
    WorkstationSettings settings;

private:
    static int& offscreen(int& argc)
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
    static WorkstationSettings::Files homeFiles(const QTemporaryDir& dir)
    {
        qputenv("VALDRIN_HOME", dir.path().toUtf8());
        return WorkstationSettings::Files{dir.filePath(QStringLiteral("user.ini")), {}};
    }
};

// An empty register of the current schema and the data module connected to it.
class Register {
public:
    // False, with the reason on standard error, when the database could not be made.
    bool open()
    {
        if (!db.isValid()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.errorString()));
            return false;
        }
        data::TDane::setInstance(&dane);
        dane.setConnectionParams(db.params());
        dane.connect(false);
        return true;
    }

    test::SchemaDatabase db{QStringLiteral("register.fdb")};
    data::TDane dane;
};

} // namespace valdrin::bench
