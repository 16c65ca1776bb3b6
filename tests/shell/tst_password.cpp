/*
 * Tests the password-change dialog on a fresh schema database that holds one user, id 5, with a
 * plain stored password. Each test function builds its own UserStore and TPassword for that user.
 * init and cleanup create and drop the database around every test function, so a password changed
 * in one data row never carries over into the next. The checks cover the dialog's texts and
 * buttons, its layout when a warning appears, and the outcome of each combination of old, new and
 * repeated password. That outcome includes what is stored, what is logged and which messages
 * appear, and the static changePassword path for users that cannot change a password.
 */
#include "usersfixture.h"

#include "access/users.h"
#include "access/passwords.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "shell/tpassword.h"
#include "support/schemadb.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace valdrin;

class TestPassword : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SchemaDatabase> m_db;

    // Finds an edit by object name; the result is null when no child has that name, and callers
    // use it without checking.
    QLineEdit* edit(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QLatin1String(name)); }

private slots:
    void init()
    {
        // A new database for each test function and for each data row, so every row of change
        // starts again from the plain stored password.
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
        test::insertUser(m_db->attachment(), {5, QStringLiteral("Jan Kowalski"), QStringLiteral("stare")});
    }
    void cleanup() { m_db.reset(); }

    void form()
    {
        data::UserStore users(m_db->attachment());
        shell::TPassword dialog(users, 5);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Zmiana hasła"));
        QStringList labels;
        // The texts are collected first so that each expected label is checked by membership,
        // whatever the labels' order.
        for (const QLabel* l : dialog.findChildren<QLabel*>())
            labels << l->text();
        // Both warning labels are expected to exist from the start; the checks at the end show
        // that they are hidden, not missing.
        for (const char* text :
             {"Stare hasło:", "Nowe hasło:", "Ponownie nowe hasło:", "Błędne hasło!", "Nowe hasła są różne!"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"))->text(), QStringLiteral("&OK"));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("BtnAnuluj"))->text(), QStringLiteral("&Anuluj"));
        // Every line edit in the dialog, not only the three named ones, must mask its input and
        // start empty.
        for (QLineEdit* e : dialog.findChildren<QLineEdit*>()) {
            QCOMPARE(e->echoMode(), QLineEdit::Password);
            QVERIFY(e->text().isEmpty());
        }
        QVERIFY(!dialog.oldPasswordWrongShown());
        QVERIFY(!dialog.newPasswordsDifferShown());
    }

    // The warning appearing beside the repeated password never narrows the fields.
    void fieldsKeepTheirWidthWhenAWarningShows()
    {
        data::UserStore users(m_db->attachment());
        shell::TPassword dialog(users, 5);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Measured only after the window is exposed, when the layout has given real widths; the
        // floor of 50 rules out a collapsed edit that would make the equality checks pass
        // trivially.
        const int before = edit(dialog, "EditNoweHaslo")->width();
        QVERIFY(before > 50);
        edit(dialog, "EditNoweHaslo")->setText(QStringLiteral("jedno"));
        edit(dialog, "EditPonownieHaslo")->setText(QStringLiteral("drugie"));
        QVERIFY(dialog.newPasswordsDifferShown());
        // Pending layout requests run first and the layout is then forced, so any width change
        // caused by the warning label has already happened when the widths are compared.
        QCoreApplication::processEvents();
        if (dialog.layout())
            dialog.layout()->activate();
        QCOMPARE(edit(dialog, "EditNoweHaslo")->width(), before);
        QCOMPARE(edit(dialog, "EditPonownieHaslo")->width(), before);
    }

    void change_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("repeated");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("wrongShown");
        QTest::addColumn<bool>("differShown");
        QTest::newRow("changed") << "stare"
                                 << "Nowe-Hasło"
                                 << "Nowe-Hasło" << true << false << false;
        QTest::newRow("empty new password refused") << "stare"
                                                    << ""
                                                    << "" << false << false << false;
        // The old password differs from the stored one only in the case of its first letter, so
        // this row needs a case-sensitive check.
        QTest::newRow("wrong old password") << "Stare"
                                            << "nowe-haslo"
                                            << "nowe-haslo" << false << true << false;
        QTest::newRow("new ones differ") << "stare"
                                         << "nowe-haslo-1"
                                         << "nowe-haslo-2" << false << false << true;
        // Both warnings can show at once, and the OK click is still refused without a message box.
        QTest::newRow("both wrong") << "zupelnie-zle"
                                    << "pierwsze-nowe"
                                    << "drugie-nowe" << false << true << true;
    }
    void change()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, repeated);
        QFETCH(bool, accepted);
        QFETCH(bool, wrongShown);
        QFETCH(bool, differShown);
        data::UserStore users(m_db->attachment());
        shell::TPassword dialog(users, 5);
        ScriptedMessages messages;
        // The log is cleared so that the contains checks below see only what this row wrote.
        ProgramLog::resetForTests();
        edit(dialog, "EditStareHaslo")->setText(oldPassword);
        // The old password is checked when its field is left; calling the exit slot runs that
        // check without any focus change, so the wrong-password label can be read at once.
        dialog.EditStareHasloExit();
        QCOMPARE(dialog.oldPasswordWrongShown(), wrongShown);
        edit(dialog, "EditNoweHaslo")->setText(newPassword);
        edit(dialog, "EditPonownieHaslo")->setText(repeated);
        // The differ warning follows the two new edits as their text is set, with no further call
        // needed.
        QCOMPARE(dialog.newPasswordsDifferShown(), differShown);
        dialog.findChild<QPushButton*>(QStringLiteral("BtnOK"))->click();
        // A refused OK leaves the result at Rejected, its initial value, so the row's accepted
        // flag alone picks the expected code.
        QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));

        const QString stored = test::storedPassword(m_db->attachment(), 5);
        if (accepted) {
            // An accepted password is stored as a hash that verifies against the new text, and the
            // hash itself must not reach the program log.
            QVERIFY(Passwords::isHash(stored));
            QCOMPARE(Passwords::check(newPassword, stored), Passwords::Verdict::Accepted);
            QVERIFY(!ProgramLog::text().contains(stored));
        } else {
            // Every refusal leaves the stored value untouched.
            QCOMPARE(stored, QStringLiteral("stare"));
        }
        // An empty new password is refused with a reason; the other refusals show their labels.
        const bool emptyRefused = !wrongShown && !differShown && !accepted;
        QCOMPARE(messages.texts(), emptyRefused ? QStringList{shell::TPassword::EmptyPasswordText} : QStringList{});
        // An empty string is contained in any log, so this check is made only for a non-empty
        // password.
        if (!newPassword.isEmpty())
            QVERIFY(!ProgramLog::text().contains(newPassword));
    }

    void nothingForServiceOrMissingUser_data()
    {
        QTest::addColumn<int>("user");
        // Neither id has a user row of its own; only user 5 was inserted.
        QTest::newRow("service user") << 0;
        QTest::newRow("deleted user") << 77;
    }
    void nothingForServiceOrMissingUser()
    {
        QFETCH(int, user);
        data::UserStore users(m_db->attachment());
        // No dialogue opens (it would block here), nothing is written.
        QVERIFY(!shell::TPassword::changePassword(users, user));
        // User 5 is checked because it is the only stored user, and its value must be unchanged.
        QCOMPARE(test::storedPassword(m_db->attachment(), 5), QStringLiteral("stare"));
    }
};

QTEST_MAIN(TestPassword)
#include "tst_password.moc"
