#pragma once
#include "shell/dataservices.h"

#include <QList>
#include <QUrl>

namespace valdrin::test {

// The program's own services over a test's data module, with the test's program folder and a
// desktop that only records what it was asked to open or start.
class TestShellServices : public shell::DataModuleServices {
public:
    TestShellServices(data::TDane& dane, data::AppSettings& settings, QString home)
        : DataModuleServices(dane, settings)
        , m_home(std::move(home))
    {
    }
    QString programDir() const override { return m_home; }
    bool openUrl(const QUrl& url) override
    {
        opened << url;
        return openUrlResult;
    }
    bool startProgram(const QString& program, const QStringList& arguments, const QString&) override
    {
        started << (QStringList{program} + arguments);
        return true;
    }

    QList<QUrl> opened;
    QList<QStringList> started;
    bool openUrlResult = true;

private:
    QString m_home;
};

} // namespace valdrin::test
