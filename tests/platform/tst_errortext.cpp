// Every error class carries the user's Polish text as what(): the one place that turns an
// exception into text relies on it.
#include "dataset/dataset.h"
#include "register/lookupservice.h"
#include "dataset/partialdate.h"
#include "access/permissions.h"
#include "register/tdane.h"
#include "fb/error.h"
#include "platform/errortext.h"
#include "reports/rtfreport.h"

#include <QtTest>
#include <functional>

using namespace valdrin;

// Lets std::function values be stored in and fetched from QTest data columns.
Q_DECLARE_METATYPE(std::function<void(const QString&)>)

class TestErrorText : public QObject {
    Q_OBJECT
private slots:
    void polishTextSurvives_data()
    {
        // Each row holds a callable that throws one error class carrying the given text.
        QTest::addColumn<std::function<void(const QString&)>>("raise");
        QTest::newRow("database") << std::function<void(const QString&)>(
            [](const QString& t) { throw fb::Error(t, -901); });
        QTest::newRow("dataset") << std::function<void(const QString&)>(
            [](const QString& t) { throw data::DataSetError(t); });
        QTest::newRow("lookup") << std::function<void(const QString&)>(
            [](const QString& t) { throw data::LookupError(t); });
        QTest::newRow("partial date") << std::function<void(const QString&)>(
            [](const QString& t) { throw PartialDateError(t); });
        QTest::newRow("access") << std::function<void(const QString&)>(
            [](const QString& t) { throw data::AccessDenied(t); });
        QTest::newRow("rejected database")
            << std::function<void(const QString&)>([](const QString& t) { throw data::DatabaseRejected(t); });
        QTest::newRow("template") << std::function<void(const QString&)>(
            [](const QString& t) { throw reports::ERtfReport(t); });
    }
    void polishTextSurvives()
    {
        QFETCH(std::function<void(const QString&)>, raise);
        // Non-ASCII letters, an en dash and typographic quotes show whether any conversion step
        // alters the text.
        const QString text = QStringLiteral("Zażółć gęślą jaźń – „cytat”");
        try {
            raise(text);
            // Reached only when the callable returns instead of throwing.
            QFAIL("nothing raised");
        } catch (const std::exception& e) {
            // Catching std::exception requires each class to derive from it; errorText must then
            // return exactly the thrown text.
            QCOMPARE(errorText(e), text);
        }
    }
};

// A GUI-less main: the error classes and errorText are exercised without a QApplication.
QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_errortext.moc"
