/*
 * Checks conversion between QString and the single-byte Windows-1250 codepage: fixed text and byte
 * pairs in both directions, a sweep over all 256 byte values, and the refusal of characters the
 * codepage lacks.
 */
#include "platform/codec1250.h"

#include <QtTest>

using namespace valdrin;

class TestCodec1250 : public QObject {
    Q_OBJECT
private slots:
    // Each row's bytes are the codepage encoding of its text, checked both ways and with
    // fitsWin1250.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("Kowalski 12") << QByteArray("Kowalski 12");
        QTest::newRow("lower") << QStringLiteral("ąćęłńóśźż") << QByteArray("\xb9\xe6\xea\xb3\xf1\xf3\x9c\x9f\xbf");
        QTest::newRow("upper") << QStringLiteral("ĄĆĘŁŃÓŚŹŻ") << QByteArray("\xa5\xc6\xca\xa3\xd1\xd3\x8c\x8f\xaf");
        // The literal is split because c and a are hex digits: written as one literal, \x84 would
        // absorb the letters that follow.
        QTest::newRow("punctuation") << QStringLiteral("„cytat” – €")
                                     << QByteArray("\x84"
                                                   "cytat\x94 \x96 \x80");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toWin1250(text), bytes);
        QCOMPARE(fromWin1250(bytes), text);
        QVERIFY(fitsWin1250(text));
    }

    void everyByteDecodesAndEncodesBack()
    {
        // Every byte must decode to exactly one character; bytes decoding to U+FFFD, the Unicode
        // replacement character, are skipped, and every other byte must encode back to itself.
        for (int b = 0; b < 256; ++b) {
            const QByteArray one(1, char(b));
            const QString text = fromWin1250(one);
            QCOMPARE(text.size(), 1);
            if (text.at(0) == QChar(0xFFFD))
                continue; // the unassigned positions
            QCOMPARE(toWin1250(text), one);
        }
    }

    void unmappableTextIsRefused()
    {
        const QString cyrillic = QStringLiteral("Ж");
        QVERIFY(!fitsWin1250(cyrillic));
        // Unmappable text makes toWin1250 throw rather than substitute, and win1250Byte returns -1
        // for it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, toWin1250(cyrillic));
        QCOMPARE(win1250Byte(u'Ж'), -1);
        QCOMPARE(win1250Byte(u'ł'), 0xb3);
        QCOMPARE(win1250Char(0xb3), u'ł');
        QCOMPARE(fromWin1250(QByteArray("\x81")), QString(QChar(0xFFFD)));
    }
};

// Nothing here needs widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCodec1250)
#include "tst_codec1250.moc"
