/*
 * Checks how Permissions decides module operations and feature flags for a user. Each case builds
 * a user row of flag columns set to "T" or "F", applies it, optionally gives module states as bit
 * masks, and compares modulePermission, has and the derived queries with the expected table. Every
 * case calls setUser before apply, and the user id matters: id 0 without a row gets every flag,
 * any other id without a row gets none. A TemporaryGrant adds flags for its scope and restores the
 * previous set when it ends.
 */
#include "access/permissions.h"

#include <QtTest>

using namespace valdrin::data;

Q_DECLARE_METATYPE(Operation)

namespace {

using Row = QHash<QString, QString>;

// Gives every column named by flagColumns() a value, "T" for names in setFlags and "F" for the
// rest, so the row is complete whatever is asked.
Row userRow(const QStringList& setFlags)
{
    Row r;
    for (const FlagColumn& c : flagColumns())
        r.insert(QString::fromLatin1(c.column), setFlags.contains(QString::fromLatin1(c.column)) ? "T" : "F");
    return r;
}

} // namespace

class TestPermissions : public QObject {
    Q_OBJECT
private slots:
    void modulePermission_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("stan"); // -1: no row for the module
        QTest::addColumn<Operation>("op");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("no row: open refused") << false << 13 << -1 << Operation::Open << false;
        QTest::newRow("admin without rows") << true << 13 << -1 << Operation::Delete << true;
        // Module 51 allows Open and module 61 allows Print without any state row, while module 13
        // and the start panel 1 refuse.
        QTest::newRow("administration module") << false << 51 << -1 << Operation::Open << true;
        QTest::newRow("lists module") << false << 61 << -1 << Operation::Print << true;
        QTest::newRow("start panel has no row") << false << 1 << -1 << Operation::Open << false;
        QTest::newRow("stan 1 opens") << false << 13 << 1 << Operation::Open << true;
        QTest::newRow("stan 1 no add") << false << 13 << 1 << Operation::Add << false;
        QTest::newRow("stan 1 no delete") << false << 13 << 1 << Operation::Delete << false;
        QTest::newRow("stan 1 no print") << false << 13 << 1 << Operation::Print << false;
        QTest::newRow("stan 1 no publish") << false << 13 << 1 << Operation::Publish << false;
        QTest::newRow("stan 1 no edit") << false << 13 << 1 << Operation::Edit << false;
        // A state is a bit mask: bit 0 (1) opens, bit 1 (2) edits, bit 2 (4) adds, bit 3 (8)
        // deletes, bit 4 (16) prints, bit 5 (32) publishes, bit 6 (64) annotates; each row sets
        // one bit and asks for the matching or a neighbouring operation.
        QTest::newRow("edit is bit 1") << false << 13 << 2 << Operation::Edit << true;
        QTest::newRow("add is bit 2") << false << 13 << 4 << Operation::Add << true;
        QTest::newRow("delete is bit 3") << false << 13 << 8 << Operation::Delete << true;
        QTest::newRow("print is bit 4") << false << 11 << 16 << Operation::Print << true;
        QTest::newRow("print is not bit 5") << false << 11 << 32 << Operation::Print << false;
        QTest::newRow("publish is bit 5") << false << 11 << 32 << Operation::Publish << true;
        QTest::newRow("publish is not bit 4") << false << 11 << 16 << Operation::Publish << false;
        QTest::newRow("annotations bit 6") << false << 13 << 64 << Operation::Annotations << true;
        // 126 sets bits 1 to 6 but not bit 0, and Open is still refused, so no other bit implies
        // opening.
        QTest::newRow("all but open") << false << 22 << 126 << Operation::Open << false;
        QTest::newRow("row of another module") << false << 12 << -1 << Operation::Open << false;
    }
    void modulePermission()
    {
        QFETCH(bool, admin);
        QFETCH(int, module);
        QFETCH(int, stan);
        QFETCH(Operation, op);
        QFETCH(bool, allowed);

        Permissions p;
        p.setUser(7, QStringLiteral("Jan Kowalski"));
        p.apply(userRow(admin ? QStringList{"Administrator"} : QStringList{}));
        // Module 14 always has the full mask 127, so the "row of another module" case shows that
        // its state does not leak to module 12.
        ModuleStates states{{14, 127}};
        if (stan >= 0)
            states.insert(module, stan);
        p.setModuleStates(states);
        QCOMPARE(p.modulePermission(module, op), allowed);

        // Each refused Open must also make checkModuleOpen throw AccessDenied.
        if (op == Operation::Open && !allowed)
            QVERIFY_THROWS_EXCEPTION(AccessDenied, p.checkModuleOpen(module));
    }

    void flags_data()
    {
        QTest::addColumn<int>("userId");
        QTest::addColumn<bool>("rowPresent");
        QTest::addColumn<QStringList>("setFlags");
        QTest::addColumn<QList<int>>("expectedOn"); // Flag values expected set

        const QList<int> all = [] {
            QList<int> l;
            for (int i = 0; i < FlagCount; ++i)
                l << i;
            return l;
        }();
        QList<int> allButAdminTools = all;
        // The administrator row turns on every flag, while the full list of other flag names turns
        // on all but these two, so administration tools come only with the Administrator flag.
        allButAdminTools.removeAll(int(Flag::NarzedziaAdministracyjne));
        allButAdminTools.removeAll(int(Flag::Administrator));

        QTest::newRow("service user without row") << 0 << false << QStringList{} << all;
        QTest::newRow("unknown user without row") << 5 << false << QStringList{} << QList<int>{};
        QTest::newRow("administrator") << 5 << true << QStringList{"Administrator"} << all;
        QTest::newRow("nothing set") << 5 << true << QStringList{} << QList<int>{};
        // Setting Raporty alone also turns on Wykazy.
        QTest::newRow("reports count for lists too")
            << 5 << true << QStringList{"Raporty"} << QList<int>{int(Flag::Raporty), int(Flag::Wykazy)};
        QTest::newRow("single flags") << 5 << true << QStringList{"Koperty", "Slowniki", "PracaPozostale"}
                                      << QList<int>{int(Flag::Koperty), int(Flag::Slowniki), int(Flag::PracaPozostale)};
        QTest::newRow("every flag but administrator") << 5 << true
                                                      << QStringList{"Eksport",
                                                                     "Koperty",
                                                                     "Raporty",
                                                                     "Ustawienia",
                                                                     "Slowniki",
                                                                     "KartotekaDaneOsobowe",
                                                                     "KartotekaPozostale",
                                                                     "Powolanie",
                                                                     "Edukacja",
                                                                     "PracaUbezpieczenia",
                                                                     "PracaPozostale"}
                                                      << allButAdminTools;
    }
    void flags()
    {
        QFETCH(int, userId);
        QFETCH(bool, rowPresent);
        QFETCH(QStringList, setFlags);
        QFETCH(QList<int>, expectedOn);

        Permissions p;
        p.setUser(userId);
        p.apply(rowPresent ? std::optional<Row>(userRow(setFlags)) : std::nullopt);
        for (int i = 0; i < FlagCount; ++i)
            QVERIFY2(p.has(Flag(i)) == expectedOn.contains(i), qPrintable(QString::number(i)));
        // In these rows administration tools are expected exactly when Administrator is expected,
        // and moving a person to another house needs both KartotekaDaneOsobowe and PracaPozostale.
        QCOMPARE(p.mayUseAdministrationTools(), expectedOn.contains(int(Flag::Administrator)));
        QCOMPARE(p.mayMovePersonToOtherHouse(), expectedOn.contains(int(Flag::KartotekaDaneOsobowe)) &&
                                                    expectedOn.contains(int(Flag::PracaPozostale)));
    }

    void serviceUserName()
    {
        Permissions p;
        p.setUser(0);
        // User id 0 set without a name gets this fixed service name.
        QCOMPARE(p.userName(), QStringLiteral("Użytkownik serwisowy"));
    }

    void temporaryGrantRestores()
    {
        Permissions p;
        p.setUser(3, QStringLiteral("A"));
        p.apply(userRow({"Koperty"}));
        {
            // Koperty is already held by the row, so a grant overlapping it must not take it away
            // when the grant ends.
            TemporaryGrant g(p, {Flag::NarzedziaAdministracyjne, Flag::Eksport, Flag::Koperty});
            QVERIFY(p.mayUseAdministrationTools());
            QVERIFY(p.has(Flag::Eksport));
        }
        // After the scope only the flags the row did not set are off again.
        QVERIFY(!p.mayUseAdministrationTools());
        QVERIFY(!p.has(Flag::Eksport));
        QVERIFY(p.has(Flag::Koperty));
    }
};

QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
