/*
 * Checks the password rules the program keeps: hashes are argon2id strings of a fixed length that
 * fit the stored column and differ on each call because of the salt, isHash tells a real hash from
 * clear text or look-alikes, and check gives one of three verdicts for a typed password against a
 * stored value. The costly hashes are made once in initTestCase, which QtTest runs before the data
 * functions that reuse them.
 */
#include "access/passwords.h"

#include <QtTest>
#include <sodium.h>

using namespace valdrin;

// Lets the Verdict column of check_data be carried in QTest's data table.
Q_DECLARE_METATYPE(valdrin::Passwords::Verdict)

namespace {

// A hash made with other limits than the program's, as an older build might have stored.
QString hashWithOtherLimits(const QByteArray& password)
{
    char out[crypto_pwhash_STRBYTES] = {};
    // The operations limit is one above libsodium's interactive preset, so the result is a valid
    // hash whose parameters differ from the program's; on failure the empty string is returned.
    if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE + 1, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

} // namespace

class TestPasswords : public QObject {
    Q_OBJECT

    // Each hash costs 64 MiB and a noticeable moment: make the shared ones once.
    QString m_tajne, m_empty, m_polish, m_otherLimits;

private slots:
    void initTestCase()
    {
        // libsodium must be initialised before any hash is made; a negative result means it could
        // not start.
        QVERIFY(sodium_init() >= 0);
        m_tajne = Passwords::hash(QStringLiteral("Tajne1"));
        m_empty = Passwords::hash(QString());
        m_polish = Passwords::hash(QStringLiteral("źdźbło"));
        m_otherLimits = hashWithOtherLimits("x");
    }

    void hashFitsTheColumn()
    {
        const QString a = m_tajne;
        const QString b = Passwords::hash(QStringLiteral("Tajne1"));
        QVERIFY(a.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")));
        QCOMPARE(a.size(), Passwords::StoredLength);
        QVERIFY(a.size() <= Passwords::ColumnWidth);
        QVERIFY(a != b); // salted
        QVERIFY(Passwords::isHash(a));
    }

    void isHash_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("clear text") << "tulipgate" << false;
        QTest::newRow("clear text with a dollar") << "$haslo$" << false;
        // Has the right prefix but no valid salt and hash parts, so a prefix match alone must not
        // count.
        QTest::newRow("hash-like garbage") << "$argon2id$v=19$m=65536,t=2,p=1$nie$hash" << false;
        QTest::newRow("real hash") << m_tajne << true;
        QTest::newRow("hash with other limits") << m_otherLimits << true;
        // A trailing blank makes the value fail, so the stored string is not trimmed before the
        // test.
        QTest::newRow("hash with a blank appended") << m_tajne + QLatin1Char(' ') << false;
        QTest::newRow("too long for a hash") << QString(200, QLatin1Char('$')) << false;
    }
    void isHash()
    {
        QFETCH(QString, stored);
        QFETCH(bool, expected);
        QCOMPARE(Passwords::isHash(stored), expected);
    }

    void check_data()
    {
        using V = Passwords::Verdict;
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<V>("expected");
        const QString tajne = m_tajne;
        QTest::newRow("hash, right") << "Tajne1" << tajne << V::Accepted;
        QTest::newRow("hash, case differs") << "tajne1" << tajne << V::Rejected;
        QTest::newRow("hash, empty typed") << "" << tajne << V::Rejected;
        QTest::newRow("hash of empty password") << "" << m_empty << V::Accepted;
        QTest::newRow("hash, Polish letters") << "źdźbło" << m_polish << V::Accepted;
        // A hash with other limits still verifies, and a right password on it asks the caller to
        // store a fresh hash.
        QTest::newRow("outdated hash, right") << "x" << m_otherLimits << V::AcceptedStoreHash;
        QTest::newRow("outdated hash, wrong") << "y" << m_otherLimits << V::Rejected;
        // Matching clear text is accepted the same way, so that the caller replaces it with a
        // hash.
        QTest::newRow("clear text, right") << "tulipgate"
                                           << "tulipgate" << V::AcceptedStoreHash;
        QTest::newRow("clear text, prefix") << "tulipgat"
                                            << "tulipgate" << V::Rejected;
        QTest::newRow("clear text, case differs") << "Tulipgate"
                                                  << "tulipgate" << V::Rejected;
        QTest::newRow("clear text, empty") << ""
                                           << "" << V::AcceptedStoreHash;
        QTest::newRow("clear text, Polish letters") << "żółw"
                                                    << "żółw" << V::AcceptedStoreHash;
        // Once the stored value is a hash, the typed text is verified against it and never
        // compared as text, so the hash string itself is refused.
        QTest::newRow("typing the stored hash itself") << tajne << tajne << V::Rejected;
    }
    void check()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(Passwords::Verdict, expected);
        QCOMPARE(Passwords::check(typed, stored), expected);
    }
};

QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
