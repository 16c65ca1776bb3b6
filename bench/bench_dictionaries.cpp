// Dictionary editor over 50,000 places (Miejscowosci): opening the editor on the dictionary, one
// quick-find keystroke (hits and misses), saving an entry (checks, insert, commit, change log) and
// reloading the lookup list on closing. A keystroke has to stay within one frame (16 ms).
#include "editors/dictionaries/tlookupedytor.h"

#include "dataset/dataset.h"
#include "dataset/field.h"
#include "fb/statement.h"
#include "fb/transaction.h"
#include "platform/messages.h"
#include "platform/programlog.h"
#include "register/dictionarychecks.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "support/schemadb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace valdrin;
using namespace valdrin::data;

namespace {

// Number of generated places. Their Ids start at 1000, so the last one is 50999.
constexpr int kPlaces = 50000;

// Wall-clock time since the timer started, in milliseconds.
double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU time of this process: the figures above are wall-clock times, which on a shared machine
// include waiting for a core.
double cpuMs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    // Called with the process clock by default; the keystroke loop passes the thread clock for
    // per-key figures.
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

const char* const kSyllables[] = {"Ba", "Bo",  "Cie", "Cho", "Dą", "Dę", "Go", "Gó", "Ja", "Ka",   "Kę",  "Ko", "Kra",
                                  "Le", "Łą",  "Łó",  "Ma",  "Mi", "No", "Ol", "Pa", "Po", "Prze", "Ra",  "Ro", "Sa",
                                  "So", "Sta", "Szy", "Ślą", "Ta", "To", "Wa", "Wi", "Wo", "Za",   "Zie", "Ża"};
// The table has 38 syllables, and 38³ = 54,872 covers all 50,000 indexes with distinct syllable
// triples.
constexpr int kSyllableCount = int(sizeof kSyllables / sizeof *kSyllables);
const char* const kEndings[] = {"wo", "ów", "ice", "no", "ka", "ec", "in", "sk", "ny", "wa"};

// Reads i as three base-38 digits, one syllable per digit, lower-casing the second and third, then
// adds an ending chosen by i % 10. For example, i = 39 gives a = 1 "Bo", b = 1 "bo", c = 0 "ba"
// and ending 9 "wa", which makes "Bobobawa". The same name goes into both Nazwa and
// NazwaMiejscownik.
QString placeName(int i)
{
    const int a = i % kSyllableCount;
    const int b = (i / kSyllableCount) % kSyllableCount;
    const int c = (i / kSyllableCount / kSyllableCount) % kSyllableCount;
    return QString::fromUtf8(kSyllables[a]) + QString::fromUtf8(kSyllables[b]).toLower() +
           QString::fromUtf8(kSyllables[c]).toLower() + QString::fromUtf8(kEndings[i % 10]);
}

void generate(TDane& d)
{
    // All inserts run in one transaction with one prepared statement and are committed once at the
    // end.
    fb::Transaction tr(d.database());
    fb::Statement st(d.database(), tr,
                     QStringLiteral("INSERT INTO Miejscowosci (Id, Nazwa, NazwaMiejscownik) VALUES (?, ?, ?)"));
    for (int i = 0; i < kPlaces; ++i) {
        const QString name = placeName(i);
        st.setParams({i + 1000, name, name});
        st.execute();
    }
    // Moves the generator to 100000, above the highest inserted Id of 50999.
    fb::executeImmediate(d.database(), tr, QStringLiteral("SET GENERATOR GEN_MIEJSCOWOSCI TO 100000"));
    tr.commit();
}

// Sends only a key press, synchronously. The key code is the character's upper-case code point and
// the text is the character itself, so the timing around this call covers the editor's whole
// handling of the press.
void key(QWidget* w, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key(c.toUpper().unicode()), Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, since the platform plugin is chosen at construction;
    // this lets the editor show without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // Points the program's home at the temporary directory before the log is initialised.
    qputenv("VALDRIN_HOME", home.path().toUtf8());
    ProgramLog::initialise();
    // Collects the message texts that would have been shown; any that appear are printed after the
    // saves.
    ScriptedMessages messages;

    test::SchemaDatabase db;
    if (!db.isValid()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(db.errorString()));
        return 1;
    }
    TDane dane;
    dane.setConnectionParams(db.params());
    dane.connect(true);
    dane.setCurrentUser(1);
    QElapsedTimer t;
    t.start();
    generate(dane);
    std::printf("generated %d places: %.0f ms\n", kPlaces, ms(t));

    // The lookup list as the combos had it before the editor opened.
    t.restart();
    // The entry count is the number of newlines plus one.
    const QString list = dane.lookup().listText(6);
    std::printf("lookup list, first load: %.1f ms (%lld entries)\n", ms(t),
                qlonglong(list.count(QLatin1Char('\n')) + 1));

    auto* editor = new editors::TLookUpEdytor(dane);
    editor->resize(620, 500);
    editor->show();
    t.restart();
    editor->offerAllDictionaries();
    const double selectorMs = ms(t);
    t.restart();
    // openCpu covers chooseDictionary and the event processing after it, not offerAllDictionaries.
    double cpu = cpuMs();
    editor->chooseDictionary(6);
    const double chooseMs = ms(t);
    t.restart();
    QApplication::processEvents(); // quick-find index and the first paint
    const double settleMs = ms(t);
    const double openCpu = cpuMs() - cpu;
    std::printf("open editor: first dictionary %.1f ms, places (read, sort, grid) %.1f ms, index + paint %.1f ms, "
                "total %.1f ms (CPU %.1f ms)\n",
                selectorMs, chooseMs, settleMs, chooseMs + settleMs, openCpu);

    // Keys are sent to the grid found by its object name, with focus on the grid.
    auto* grid = editor->findChild<QTableView*>(QStringLiteral("Siatka"));
    grid->setFocus();
    QList<double> strokes, strokesCpuEach;
    double worst = 0;
    QString worstText;
    const double cpuBefore = cpuMs();
    int hits = 0, misses = 0;
    QRandomGenerator rng(7);
    // Runs 300 searches. Each starts with KeyTimerTimer and types a 1–6 character prefix of a
    // random place name. Every fifth search (n % 5 == 0, so 60 of them) appends "qx" to force a
    // miss.
    for (int n = 0; n < 300; ++n) {
        editor->KeyTimerTimer();
        QString typed = placeName(int(rng.bounded(kPlaces))).left(1 + int(rng.bounded(6)));
        if (n % 5 == 0)
            typed += QStringLiteral("qx"); // a miss at the end
        for (QChar c : typed) {
            QElapsedTimer k;
            // The thread CPU clock leaves out other threads, unlike the process clock used for the
            // mean.
            const double c0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
            k.start();
            key(grid, c);
            strokes << ms(k);
            strokesCpuEach << cpuMs(CLOCK_THREAD_CPUTIME_ID) - c0;
            if (strokes.last() > worst) {
                worst = strokes.last();
                // Keeps the search text as it stood at the slowest keystroke so far.
                worstText = editor->searchText();
            }
        }
        const QString current = editor->dataSet()->field(1)->asString();
        // A search counts as found when the current record's field 1 begins with the final search
        // text, ignoring case.
        current.startsWith(editor->searchText(), Qt::CaseInsensitive) ? ++hits : ++misses;
    }
    // Total process CPU for the whole loop; it is divided by the keystroke count to give the mean
    // CPU per key.
    const double strokesCpu = cpuMs() - cpuBefore;
    // Both lists are sorted so that percentiles can be read by index. The median is at size/2 and
    // p99 at size*99/100; for example, with 1,000 keys p99 is element 990.
    std::sort(strokes.begin(), strokes.end());
    std::sort(strokesCpuEach.begin(), strokesCpuEach.end());
    double sum = 0;
    for (double s : strokes)
        sum += s;
    std::printf("quick-find keystroke: %lld keys (%d searches found, %d missed), mean %.3f ms, median %.3f ms, "
                "p99 %.3f ms, max %.3f ms (at \"%s\"); CPU per key mean %.3f ms, p99 %.3f ms, max %.3f ms\n",
                qlonglong(strokes.size()), hits, misses, sum / double(strokes.size()), strokes.at(strokes.size() / 2),
                strokes.at(strokes.size() * 99 / 100), strokes.last(), qPrintable(worstText),
                strokesCpu / double(strokes.size()), strokesCpuEach.at(strokesCpuEach.size() * 99 / 100),
                strokesCpuEach.last());
    // Closes the last search before the saves start.
    editor->KeyTimerTimer();

    {
        DictionaryChecks checks(dane);
        QElapsedTimer c;
        c.start();
        // Times the name-collision check alone, so it can be compared with the full save below.
        checks.nameCollision(QStringLiteral("Miejscowosci"), QStringLiteral("Nazwa"), QStringLiteral("Nowe Miasto"), 0);
        std::printf("name check alone: %.1f ms\n", ms(c));
    }
    QList<double> saves, rebuilds;
    cpu = cpuMs();
    // Five saves, each adding an entry, naming it and confirming it. The events that follow each
    // save are timed separately as the index rebuild, and only the last rebuild is printed.
    for (int n = 0; n < 5; ++n) {
        QElapsedTimer s;
        s.start();
        editor->ActDodajExecute();
        editor->dataSet()->field(1)->setValue(QStringLiteral("Nowe Miasto %1").arg(n));
        editor->BtnZatwierdzClick();
        saves << ms(s);
        s.restart();
        QApplication::processEvents();
        rebuilds << ms(s);
    }
    // Process CPU per save, averaged over the five saves, including the event processing after
    // each one.
    const double savesCpu = (cpuMs() - cpu) / 5;
    if (!messages.texts().isEmpty())
        std::printf("messages: %s\n", qPrintable(messages.texts().join(QLatin1Char('|'))));
    std::printf("save entry (checks, insert, commit, change log): %.1f / %.1f / %.1f / %.1f / %.1f ms; index rebuild "
                "after it %.1f ms (CPU %.1f ms per save with its rebuild)\n",
                saves[0], saves[1], saves[2], saves[3], saves[4], rebuilds.last(), savesCpu);

    t.restart();
    cpu = cpuMs();
    // Closing after changes reloads the lookup list, so this time includes that reload.
    editor->accept();
    const double closeMs = ms(t);
    std::printf("close with changes (lookup list reloaded): %.1f ms (CPU %.1f ms)\n", closeMs, cpuMs() - cpu);
    t.restart();
    // Reads the list again after the close; the entry count is the number of newlines plus one.
    const QString after = dane.lookup().listText(6);
    std::printf("lookup list afterwards: %.1f ms (%lld entries)\n", ms(t),
                qlonglong(after.count(QLatin1Char('\n')) + 1));
    delete editor;
    return 0;
}
