/*
 * Checks the daily service codes. A code for a given day and secret must have a fixed textual
 * shape and come out the same on every call. It must be accepted by matches(), and it must change
 * when either the day or the secret changes. matches() must refuse any altered text, another day's
 * code, another secret and empty input. The secret itself is taken from WorkstationSettings only
 * when it is set in the machine-wide file.
 */
#include "access/servicecode.h"
#include "platform/settings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace valdrin;

class TestServiceCode : public QObject {
    Q_OBJECT

private slots:
    // Each of these dates must still give a code in the expected shape that differs from the next
    // day's.
    void form_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::newRow("leap day") << QDate(2024, 2, 29);
        QTest::newRow("new year") << QDate(2025, 1, 1);
        QTest::newRow("palindromic digits") << QDate(2011, 11, 2);
    }
    void form()
    {
        QFETCH(QDate, day);
        const QString code = ServiceCode::forDate(day, QStringLiteral("sekret"));
        // The pattern wants an upper-case S and then two sign-prefixed groups of one to six
        // digits, with nothing before or after them; on failure the code itself is printed.
        QVERIFY2(QRegularExpression(QStringLiteral("^S[+-]\\d{1,6}[+-]\\d{1,6}$")).match(code).hasMatch(),
                 qPrintable(code));
        // A second call with the same inputs must give the same text, so the code depends only on
        // the day and the secret.
        QCOMPARE(ServiceCode::forDate(day, QStringLiteral("sekret")), code);
        QVERIFY(ServiceCode::matches(code, day, QStringLiteral("sekret")));
        // For each checked date, neither the next day nor another secret may produce the same
        // code.
        QVERIFY(ServiceCode::forDate(day.addDays(1), QStringLiteral("sekret")) != code);
        QVERIFY(ServiceCode::forDate(day, QStringLiteral("inny sekret")) != code);
    }

    void matching_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("matches");
        // The rows are built for this fixed day, and matching() checks each of them against the
        // same day, so only the first row may pass.
        const QDate day(2024, 6, 1);
        const QString code = ServiceCode::forDate(day, QStringLiteral("Valdrin"));
        QTest::newRow("today's code") << code << "Valdrin" << true;
        // The comparison is exact: letter case and trailing blanks are not forgiven.
        QTest::newRow("lower-case letter") << code.toLower() << "Valdrin" << false;
        QTest::newRow("with a blank") << code + QLatin1Char(' ') << "Valdrin" << false;
        QTest::newRow("yesterday's code")
            << ServiceCode::forDate(day.addDays(-1), QStringLiteral("Valdrin")) << "Valdrin" << false;
        QTest::newRow("other secret") << code << "Sekret parafii" << false;
        QTest::newRow("empty text") << QString() << "Valdrin" << false;
        // A code made from an empty secret must still be refused when the secret passed in is
        // empty.
        QTest::newRow("empty secret disables") << ServiceCode::forDate(day, QString()) << "" << false;
    }
    void matching()
    {
        QFETCH(QString, typed);
        QFETCH(QString, secret);
        QFETCH(bool, matches);
        QCOMPARE(ServiceCode::matches(typed, QDate(2024, 6, 1), secret), matches);
    }

    void secretLivesInTheSettings()
    {
        // The per-user and machine-wide INI files live in a temporary folder that is removed
        // together with dir.
        QTemporaryDir dir;
        const QString user = dir.filePath(QStringLiteral("user.ini"));
        const QString machine = dir.filePath(QStringLiteral("machine.ini"));
        {
            // No built-in secret: nothing set means the service login is off.
            WorkstationSettings s({user, machine});
            QCOMPARE(ServiceCode::secret(s), QString());
            // A value written through the settings object goes to the user level, and secret()
            // ignores it both before and after saving.
            s.write(QStringLiteral("ServiceCodeSecret"), QStringLiteral("sekret użytkownika"));
            QCOMPARE(ServiceCode::secret(s), QString());
            QVERIFY(s.save());
        }
        {
            // Written straight into the user file, bypassing WorkstationSettings, the value is
            // still not taken as the secret.
            QSettings u(user, QSettings::IniFormat);
            u.setValue(QStringLiteral("ServiceCodeSecret"), QStringLiteral("sekret użytkownika"));
        }
        {
            WorkstationSettings s({user, machine});
            QCOMPARE(ServiceCode::secret(s), QString());
        }
        {
            // Only once the value is in the machine file does secret() return anything.
            QSettings m(machine, QSettings::IniFormat);
            m.setValue(QStringLiteral("ServiceCodeSecret"), QStringLiteral("sekret stanowiska"));
        }
        {
            // Only the machine-wide value counts, whatever the user's own file holds.
            WorkstationSettings s({user, machine});
            QCOMPARE(ServiceCode::secret(s), QStringLiteral("sekret stanowiska"));
            s.write(QStringLiteral("ServiceCodeSecret"), QStringLiteral("sekret użytkownika"));
            QCOMPARE(ServiceCode::secret(s), QStringLiteral("sekret stanowiska"));
        }
    }
};

QTEST_GUILESS_MAIN(TestServiceCode)
#include "tst_servicecode.moc"
