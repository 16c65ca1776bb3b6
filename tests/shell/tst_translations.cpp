// The three programs load Qt's Polish texts for its standard dialogs through one helper.
#include "shell/application.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

using namespace valdrin;

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a standard button, stored as an int, with the text expected once the Polish
    // translations are installed.
    void standardButtonsArePolish_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "&Tak";
        QTest::newRow("No") << int(QMessageBox::No) << "&Nie";
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "Anuluj";
    }
    void standardButtonsArePolish()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        // The function-local static calls installPolishTranslations once for the whole run, on the
        // first data row; later rows reuse that result, so a failed install fails every row.
        static const bool installed = shell::installPolishTranslations(*qApp);
        QVERIFY(installed);
        QMessageBox box;
        box.setStandardButtons(QMessageBox::StandardButton(button));
        // Ampersands mark the keyboard mnemonic, so they are removed from both sides and only the
        // visible words are compared.
        QCOMPARE(box.button(QMessageBox::StandardButton(button))->text().remove(QLatin1Char('&')),
                 QString(text).remove(QLatin1Char('&')));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
