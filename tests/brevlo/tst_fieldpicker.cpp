// The template field picker: its command line, the catalogue it reads from a real database and
// the labels its tree hands to a drag.
#include "tools/brevlo/fieldpicker.h"
#include "platform/messages.h"
#include "tools/brevlo/fieldpickerwindow.h"
#include "support/schemadb.h"

#include <QComboBox>
#include <QMimeData>
#include <QtTest>

using namespace valdrin;
using namespace valdrin::shell;
namespace FP = valdrin::data::FieldPicker;

namespace {

// Labels, in column 0, of the direct children of an item, in tree order.
QStringList texts(const QTreeWidgetItem* parent)
{
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i)
        out << parent->child(i)->text(0);
    return out;
}

// QTreeWidget::findItems without MatchRecursive searches only the top level; returns nullptr when
// nothing matches exactly.
QTreeWidgetItem* topItem(QTreeWidget* tree, const QString& text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

class TestFieldPicker : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SchemaDatabase> m_db;

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<test::SchemaDatabase>();
        QVERIFY2(m_db->isValid(), qPrintable(m_db->errorString()));
    }

    // Every row passes "SYSDBA" and "ustawione" as the defaults, so a row expecting them means the
    // option was absent.
    void arguments_data()
    {
        QTest::addColumn<QStringList>("args"); // after the program's own path
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("usage");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("database only") << QStringList{"/db=C:\\Dane\\baza.gdb"} << "C:\\Dane\\baza.gdb"
                                       << "SYSDBA"
                                       << "ustawione" << false << QStringList{};
        // Quotes around a value with spaces are stripped.
        QTest::newRow("quoted") << QStringList{"/db=\"/srv/baza zakonu.gdb\""} << "/srv/baza zakonu.gdb"
                                << "SYSDBA"
                                << "ustawione" << false << QStringList{};
        QTest::newRow("all three") << QStringList{"/user=ANNA", "/pass=x", "/db=b.gdb"} << "b.gdb"
                                   << "ANNA"
                                   << "x" << false << QStringList{};
        // "/?" asks for the usage text even when a database is given.
        QTest::newRow("help wins") << QStringList{"/db=b.gdb", "/?"} << "b.gdb"
                                   << "SYSDBA"
                                   << "ustawione" << true << QStringList{};
        QTest::newRow("no database") << QStringList{} << ""
                                     << "SYSDBA"
                                     << "ustawione" << true << QStringList{};
        // An explicitly empty user is kept as empty and asks for the usage text.
        QTest::newRow("empty user") << QStringList{"/db=b.gdb", "/user="} << "b.gdb"
                                    << ""
                                    << "ustawione" << true << QStringList{};
        // "/DB=" is not "/db=", so both arguments are reported as unrecognised, no database is set
        // and the usage text is asked for.
        QTest::newRow("prefixes are case-sensitive") << QStringList{"/DB=b.gdb", "/q"} << ""
                                                     << "SYSDBA"
                                                     << "ustawione" << true << QStringList{"/DB=b.gdb", "/q"};
        // A 120-character value keeps only its first 100 characters.
        QTest::newRow("long value cut") << QStringList{"/db=" + QString(120, u'a')} << QString(100, u'a') << "SYSDBA"
                                        << "ustawione" << false << QStringList{};
    }
    void arguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, usage);
        QFETCH(QStringList, reported);
        // The first element stands for the program path and is not parsed; it never appears among
        // the unrecognised arguments.
        const FP::Arguments a = FP::parseArguments(QStringList{QStringLiteral("/opt/valdrin/Brevlo")} + args,
                                                   QStringLiteral("SYSDBA"), QStringLiteral("ustawione"));
        QCOMPARE(a.database, database);
        QCOMPARE(a.user, user);
        QCOMPARE(a.password, password);
        QCOMPARE(a.usage, usage);
        QCOMPARE(a.unrecognised, reported);
        // These two checks do not depend on the row's arguments.
        QCOMPARE(FP::unrecognisedText(QStringLiteral("/q")), QStringLiteral("Nierozpoznany parametr: /q"));
        QCOMPARE(FP::usageLines().first(), QStringLiteral("Asystent Tworzenia Raportow - wersja 1.0"));
    }

    void catalogueOfTheSchema()
    {
        FP::Catalogue c;
        c.load(m_db->attachment());
        QStringList names;
        for (const FP::Module& m : c.modules())
            names << m.name;
        QVERIFY(names.contains(QStringLiteral("Osoby")));
        const FP::Module persons = c.modules().at(names.indexOf(QStringLiteral("Osoby")));
        QCOMPARE(persons.table, QStringLiteral("Osoby"));
        QCOMPARE(persons.reportName, QStringLiteral("Osoby"));
        // Lookup by table name ignores case; an unknown name gives an empty string.
        QCOMPARE(c.objectReportName(QStringLiteral("OSOBY")), QStringLiteral("Osoby")); // any case
        QCOMPARE(c.objectReportName(QStringLiteral("NieMaTakiej")), QString());
        const QList<FP::Field> fields = c.fields(QStringLiteral("Osoby"));
        QVERIFY(fields.size() > 20);

        // By field name: "IndZwrot" comes before "NrKsiegiGl".
        QStringList shown;
        for (const FP::Field& f : fields)
            shown << f.reportName;
        const qsizetype title = shown.indexOf(QStringLiteral("Zwrot"));
        const qsizetype book = shown.indexOf(QStringLiteral("Nr księgi głównej"));
        QVERIFY(title >= 0 && book > title);
        // A field that refers to another object names it in subObject; a plain field leaves it
        // empty.
        QCOMPARE(fields.at(title).subObject, QStringLiteral("Zwroty"));
        QVERIFY(fields.at(book).subObject.isEmpty());
        const QList<FP::Field> titles = c.fields(QStringLiteral("Zwroty"));
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles.at(0).reportName, QStringLiteral("Id"));
        QCOMPARE(titles.at(1).reportName, QStringLiteral("Zwrot"));
    }

    void treeAndLabels()
    {
        FieldPickerWindow w;
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(w.load(m_db->attachment()));
        QTreeWidget* tree = w.Tree();
        // The tree stays empty until a module is chosen.
        QCOMPARE(tree->topLevelItemCount(), 0);
        w.chooseModule(w.ListaModulow()->findText(QStringLiteral("Osoby")));
        QCOMPARE(w.ListaModulow()->currentText(), QStringLiteral("Osoby"));
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("[Skanuj; Tabela=Osoby]"));
        FP::Catalogue c;
        c.load(m_db->attachment());
        // One section header, then one item for each field of the module.
        QCOMPARE(tree->topLevelItemCount(), 1 + int(c.fields(QStringLiteral("Osoby")).size()));

        // The section carries its whole skeleton, seven lines ending in CR LF.
        const QString skeleton = w.dragText(tree->topLevelItem(0));
        QCOMPARE(
            skeleton,
            QStringLiteral("[Skanuj; Tabela=Osoby]\r\n(nagłówek tabeli)\r\n[Dane]\r\n"
                           "(pola tabeli lub kolejne sekcje skanuj)\r\n[Stopka]\r\n(stopka tabeli)\r\n[Koniec]\r\n"));
        QCOMPARE(w.dragText(topItem(tree, QStringLiteral("Nr księgi głównej"))),
                 QStringLiteral("[Osoby.Nr księgi głównej]"));

        // A reference opens one level, once.
        QTreeWidgetItem* title = topItem(tree, QStringLiteral("Zwrot"));
        QVERIFY(title);
        // Before expanding, a reference holds only the placeholder child, so the tree can show it
        // as expandable.
        QCOMPARE(texts(title), QStringList{FieldPickerWindow::Placeholder});
        title->setExpanded(true);
        const QStringList loaded = texts(title);
        QCOMPARE(loaded, (QStringList{"[Skanuj; Tabela=Zwroty]", "Id", "Zwrot"}));
        title->setExpanded(false);
        title->setExpanded(true);
        // Collapsing and expanding again does not load the children a second time.
        QCOMPARE(texts(title), loaded);
        // A nested label chains module, reference field and field: Osoby, then Zwrot, then Zwrot.
        QCOMPARE(w.dragText(title->child(2)), QStringLiteral("[Osoby.Zwrot.Zwrot]"));
        QCOMPARE(w.dragText(title->child(0)), FP::sectionSkeleton(QStringLiteral("[Skanuj; Tabela=Zwroty]")));
        // Fields of the referenced object open nothing further.
        for (int i = 0; i < title->childCount(); ++i)
            QCOMPARE(title->child(i)->childCount(), 0);

        // What a drag carries: plain text only.
        std::unique_ptr<QMimeData> data(tree->model()->mimeData({tree->indexFromItem(title->child(1))}));
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("[Osoby.Zwrot.Id]"));
        QCOMPARE(tree->model()->supportedDragActions() & Qt::CopyAction, Qt::CopyAction);

        // Another module starts a new tree.
        w.chooseModule(w.ListaModulow()->findText(QStringLiteral("Rodziny")));
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("[Skanuj; Tabela=Rodziny]"));
        // The new tree lists the Rodziny fields, and the earlier reference is gone.
        QVERIFY(!topItem(tree, QStringLiteral("Zwrot")));
    }

    // A module whose table has no description: labels start with "[." and the tree has only its section.
    void moduleWithoutDescription()
    {
        FieldPickerWindow w;
        FP::Catalogue c; // nothing described
        w.setCatalogue(c);
        QCOMPARE(w.ListaModulow()->count(), 0);
        // With no object name, the label starts with "[." followed by the field's name.
        QCOMPARE(FP::fieldLabel(QString(), {QStringLiteral("Nazwa")}), QStringLiteral("[.Nazwa]"));
    }

    void failedLoadShowsTheDatabaseError()
    {
        // A bare database without the description tables, so loading the catalogue fails.
        test::TempDatabase empty; // no descriptions at all
        QVERIFY(empty.isValid());
        ScriptedMessages msgs;
        FieldPickerWindow w;
        QVERIFY(!w.load(empty.attachment()));
        // Exactly one message, of kind Error, is shown for the failed load, and no module is
        // listed.
        QCOMPARE(msgs.shown().size(), 1);
        QCOMPARE(msgs.shown().first().kind, Msg::Kind::Error);
        QCOMPARE(w.ListaModulow()->count(), 0);
    }
};

QTEST_MAIN(TestFieldPicker)
#include "tst_fieldpicker.moc"
