/*
 * Builds the options window over an AppSettings reference. The constructor fills the fixed lists
 * (shortcut tables, print actions, placeholder menus), connects the buttons and menus to the
 * slots, and then calls FormShow. FormShow copies stored workstation and shared values into the
 * controls page by page, and it also writes, because it moves the workstation names code into the
 * shared pattern. BtnOKClick writes every control back in the same page groups and accepts, while
 * BtnAnulujClick rejects without writing. The names edit and the marking edit each have a
 * checkable menu whose checks are recomputed from the edit's text.
 */
#include "shell/tconfiguration.h"
#include "ui_tconfiguration.h"

#include "settings/appsettings.h"
#include "settings/settingpatterns.h"
#include "platform/paths.h"
#include "platform/programlog.h"

#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QFile>
#include <QFontDialog>
#include <QMenu>
#include <QRegularExpressionValidator>

namespace valdrin::shell {

using data::SharedScope;
namespace patterns = data::patterns;

namespace {

// The same key is used twice: in the workstation store it holds a numeric names code that is set
// to -1 once moved, and in the shared AllUsers store it holds the names pattern.
const QString kDisplayNames = QStringLiteral("DisplayNames");

// When readShared returns an invalid variant, the result is an empty string, not defaultValue, so
// callers must treat empty as "no value".
QString sharedText(data::AppSettings& s, const QString& key, const QString& defaultValue)
{
    const QVariant v = s.readShared(key, defaultValue);
    return v.isValid() ? v.toString() : QString();
}

} // namespace

// Built once on the first call (function-local static) and returned by reference; the constructor
// turns each pair into a row of key and command.
const QList<QPair<QString, QString>>& TConfiguration::mainWindowShortcuts()
{
    static const QList<QPair<QString, QString>> rows{
        {QStringLiteral("Alt+E"), QStringLiteral("Edycja karty")},
        {QStringLiteral("Enter"), QStringLiteral("Edycja karty")},
        {QStringLiteral("Alt+D"), QStringLiteral("Dodanie nowej karty")},
        {QStringLiteral("Ins"), QStringLiteral("Dodanie nowej karty")},
        {QStringLiteral("Alt+U"), QStringLiteral("Usunięcie karty")},
        {QStringLiteral("Del"), QStringLiteral("Usunięcie karty")},
        {QStringLiteral("Strzałka w górę"), QStringLiteral("Przejście do poprzedniej karty w tabeli")},
        {QStringLiteral("Strzałka w dół"), QStringLiteral("Przejście do następnej karty w tabeli")},
        {QStringLiteral("PgUp"), QStringLiteral("Przejście do poprzedniej strony w tabeli")},
        {QStringLiteral("PgDn"), QStringLiteral("Przejście do następnej strony w tabeli")},
        {QStringLiteral("Spacja"), QStringLiteral("Zaznaczenie lub odznaczenie karty")},
        {QStringLiteral("Shift+Strzałka w górę"),
         QStringLiteral("Zaznaczenie lub odznaczenie karty i przejście w górę")},
        {QStringLiteral("Shift+Strzałka w dół"), QStringLiteral("Zaznaczenie lub odznaczenie karty i przejście w dół")},
        {QStringLiteral("Ctrl+A"), QStringLiteral("Zaznaczenie wszystkich kart w tabeli")},
        {QStringLiteral("Shift+Ctrl+A"), QStringLiteral("Usunięcie zaznaczenia kart w tabeli")},
        {QStringLiteral("Alt+F"), QStringLiteral("Filtracja kart w tabeli")},
        {QStringLiteral("Alt+S"), QStringLiteral("Sortowanie kart w tabeli")},
        {QStringLiteral("Alt+M"), QStringLiteral("Ustalenie domyślnych wartości wybranych rubryk")},
        {QStringLiteral("Ctrl+F"), QStringLiteral("Znajdź...")},
        {QStringLiteral("F1"), QStringLiteral("Pomoc")},
        {QStringLiteral("F5"), QStringLiteral("Odświeżenie danych w tabeli")},
        {QStringLiteral("Ctrl+P"), QStringLiteral("Drukuj")},
        {QStringLiteral("Alt+P"), QStringLiteral("Publikuj")},
        {QStringLiteral("Alt+K"), QStringLiteral("Ustawienia i konfiguracja")},
        {QStringLiteral("Alt+A"), QStringLiteral("Adresowanie kopert")},
        {QStringLiteral("Alt+F1"), QStringLiteral("Samouczek")},
    };
    return rows;
}

// Built once and returned by reference, like mainWindowShortcuts.
const QList<QPair<QString, QString>>& TConfiguration::editorShortcuts()
{
    static const QList<QPair<QString, QString>> rows{
        {QStringLiteral("Tab"), QStringLiteral("Przejście do następnej rubryki")},
        {QStringLiteral("Shift+Tab"), QStringLiteral("Przejście do poprzedniej rubryki")},
        {QStringLiteral("Enter"), QStringLiteral("Zapisanie zmian i zamknięcie edytora")},
        {QStringLiteral("Esc"), QStringLiteral("Anulowanie zmian i zamknięcie edytora")},
        {QStringLiteral("Ctrl+S"), QStringLiteral("Zapisanie zmian na karcie bez zamykania edytora")},
        {QStringLiteral("Alt+Strzałka w lewo"), QStringLiteral("Przełączenie na poprzednią zakładkę w edytorze")},
        {QStringLiteral("Alt+Strzałka w prawo"), QStringLiteral("Przełączenie na następną zakładkę w edytorze")},
        {QStringLiteral("PgUp"), QStringLiteral("Przejście do poprzedniej karty w edytorze")},
        {QStringLiteral("PgDn"), QStringLiteral("Przejście do następnej karty w edytorze")},
        {QStringLiteral("Ctrl+B"), QStringLiteral("Zablokowanie lub odblokowanie bieżącej rubryki")},
        {QStringLiteral("F1"), QStringLiteral("Pomoc")},
        {QStringLiteral("F6"), QStringLiteral("Otwarcie edytora słownika")},
        {QStringLiteral("Ctrl+P"), QStringLiteral("Drukuj")},
        {QStringLiteral("Alt+0"), QStringLiteral("Wszystkie grupy w edytorze osób")},
        {QStringLiteral("Alt+1"), QStringLiteral("Zakładki z grupy Kartoteka")},
        {QStringLiteral("Alt+2"), QStringLiteral("Zakładki z grupy Powołanie")},
        {QStringLiteral("Alt+3"), QStringLiteral("Zakładki z grupy Edukacja")},
        {QStringLiteral("Alt+4"), QStringLiteral("Zakładki z grupy Praca")},
    };
    return rows;
}

// A list position is what PrintKind and PreviewKind store: BtnOKClick writes currentIndex and
// FormShow maps the stored number back to an index. Reordering these items therefore changes the
// meaning of values already stored.
const QStringList& TConfiguration::printActions()
{
    static const QStringList items{
        QStringLiteral("Otwórz w programie powiązanym z rozszerzeniem RTF"),
        QStringLiteral("Drukuj przez program powiązany z rozszerzeniem RTF"),
        QStringLiteral("Otwórz w programie Microsoft Word (TM)"),
        QStringLiteral("Włącz podgląd wydruku w Microsoft Word (TM)"),
        QStringLiteral("Drukuj przez program Microsoft Word (TM)"),
    };
    return items;
}

TConfiguration::TConfiguration(data::AppSettings& settings, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TConfiguration)
    , m_settings(settings)
{
    ui->setupUi(this);

    // Returns nullopt when the dialog is cancelled, so the font slots leave the sample untouched.
    // It is set before FormShow and can be replaced afterwards.
    chooseFont = [](const QFont& current, QWidget* parent) -> std::optional<QFont> {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, current, parent);
        return ok ? std::optional<QFont>(f) : std::nullopt;
    };

    // Names edit: no apostrophes (the pattern is stored as text); right button: placeholder menu.
    ui->EdImiona->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^']*")), ui->EdImiona));
    // Each action's text is the caption in brackets and its object name is the column.
    // markNameItems and MenuImionaClick match on the bracketed text, and MenuImionaClick strips
    // the brackets again.
    m_namesMenu = new QMenu(this);
    m_namesMenu->setObjectName(QStringLiteral("MenuImiona"));
    for (const patterns::NamePlaceholder& p : patterns::namePlaceholders()) {
        QAction* a = m_namesMenu->addAction(QLatin1Char('[') + p.caption + QLatin1Char(']'));
        a->setObjectName(p.column);
        a->setCheckable(true);
    }
    m_tokenMenu = new QMenu(this);
    m_tokenMenu->setObjectName(QStringLiteral("MenuOznaczenie"));
    // Token actions carry the bare token as text; markTokenItems checks them with a case-sensitive
    // contains.
    for (const QString& token : patterns::markingTokens()) {
        QAction* a = m_tokenMenu->addAction(token);
        a->setCheckable(true);
    }
    // The filter lets eventFilter pop up the token menu when the marking edit is entered.
    ui->EdOznaczenie->installEventFilter(this);

    // Both combos get the same item list, so a stored number means the same action in either.
    for (QComboBox* box : {ui->CbPrintKind, ui->CbPreviewKind})
        box->addItems(printActions());

    ui->SkrotyGlowne->setHeaderLabels(
        {QStringLiteral("Skrót klawiszowy"), QStringLiteral("Polecenie działające w głównym oknie programu")});
    ui->SkrotyEdytor->setHeaderLabels(
        {QStringLiteral("Skrót klawiszowy"), QStringLiteral("Polecenie działające w edytorze")});
    for (const auto& [key, command] : mainWindowShortcuts())
        ui->SkrotyGlowne->addTopLevelItem(new QTreeWidgetItem(QStringList{key, command}));
    for (const auto& [key, command] : editorShortcuts())
        ui->SkrotyEdytor->addTopLevelItem(new QTreeWidgetItem(QStringList{key, command}));
    // Widens only the key column to its longest entry; the command column keeps its own width.
    for (QTreeWidget* t : {ui->SkrotyGlowne, ui->SkrotyEdytor})
        t->resizeColumnToContents(0);

    connect(ui->BtnOK, &QPushButton::clicked, this, &TConfiguration::BtnOKClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &TConfiguration::BtnAnulujClick);
    connect(ui->BtnCzcionkaEdytora, &QPushButton::clicked, this, &TConfiguration::BtnCzcionkaEdytoraClick);
    connect(ui->BtnCzcionkaTabeli, &QPushButton::clicked, this, &TConfiguration::BtnCzcionkaTabeliClick);
    connect(ui->CbZaznaczDaty, &QCheckBox::clicked, this, &TConfiguration::CbZaznaczDatyClick);
    connect(ui->OznAll, &QCheckBox::clicked, this, &TConfiguration::OznAllClick);
    connect(ui->EdImiona, &QWidget::customContextMenuRequested, this, &TConfiguration::EdImionaContextPopup);
    // Keeps the menu checks in step with typing as well as with menu picks.
    connect(ui->EdImiona, &QLineEdit::textChanged, this, &TConfiguration::markNameItems);
    connect(m_namesMenu, &QMenu::triggered, this, &TConfiguration::MenuImionaClick);
    connect(m_tokenMenu, &QMenu::triggered, this, &TConfiguration::MenuOznaczenieClick);

    // Runs last, because markNameItems and markTokenItems iterate the menus created above.
    FormShow();
}

TConfiguration::~TConfiguration()
{
    delete ui;
}

// Finds the combos by object name: index 0 gives Status1, index 1 gives Status2, and so on.
// FormShow and BtnOKClick use the result without a null check, so the form needs one combo for
// each entry of statusStageKeys().
QComboBox* TConfiguration::statusList(int index) const
{
    return findChild<QComboBox*>(QStringLiteral("Status%1").arg(index + 1));
}

void TConfiguration::FormShow()
{
    data::AppSettings& s = m_settings;
    // The window always opens on its first page.
    ui->PageControl->setCurrentIndex(0);

    // 1. congregation
    const std::pair<QLineEdit*, const char*> contact[] = {{ui->Adres1, "Adres1"},   {ui->Adres2, "Adres2"},
                                                          {ui->Telefon, "Telefon"}, {ui->Fax, "Fax"},
                                                          {ui->EMail, "e-mail"},    {ui->WWW, "www"}};
    // Contact fields start empty when nothing is stored.
    for (const auto& [edit, key] : contact)
        edit->setText(sharedText(s, QString::fromLatin1(key), QString()));

    // 2. settings: the names pattern, moving an older workstation choice into the shared store
    const int code = s.workstation().readInt(kDisplayNames, 0);
    QString names;
    // The workstation code is translated only while no AllUsers shared pattern exists; once one
    // exists, the shared pattern wins.
    if (!s.sharedExists(kDisplayNames, SharedScope::AllUsers))
        names = patterns::namesPatternOfCode(code);
    // Reached when a shared pattern exists or when the code yields no pattern. The stored
    // placeholder form (or DefaultNamesPattern) is turned into the caption form the edit shows.
    if (names.isEmpty())
        names = patterns::namesToCaptions(sharedText(s, kDisplayNames, patterns::DefaultNamesPattern));
    ui->EdImiona->setText(names);
    // code >= 0 means this workstation is not yet marked as moved: it reads 0 when missing and -1
    // after the move. For example, a fresh workstation reads 0 here, writes -1 and stores the
    // pattern for all users; the next FormShow reads -1 and skips this block. These writes happen
    // even if the dialog is later cancelled.
    if (code >= 0) {
        s.write(kDisplayNames, QStringLiteral("-1"));
        s.writeShared(kDisplayNames, SharedScope::AllUsers, patterns::namesToPlaceholders(names));
    }
    // Called directly because the checks should reflect the loaded text before any menu opens.
    markNameItems();

    // setSample also stores the font in the member that BtnOKClick saves.
    setSample(true, s.editorFont());
    setSample(false, s.tableFont());
    // The box is the inverse of the stored flag: checked means the info panel is enabled.
    ui->CbAktualizacje->setChecked(!s.infoPanelDisabled());
    // Checked only when ShowRecordId exists and is false. BtnOKClick writes the inverse of the
    // box, so the pair round-trips.
    ui->CbLp->setChecked(s.exists(QStringLiteral("ShowRecordId")) && !s.readFlag(QStringLiteral("ShowRecordId")));
    // An empty value means marking is off. "WstapienieData" selects radio 0, "NowicjatDataOd"
    // selects radio 1, and any other non-empty value leaves both radios clear while the box stays
    // checked.
    const QString after = s.read(QStringLiteral("MarkDatesAfter"), QStringLiteral("WstapienieData")).toString();
    ui->CbZaznaczDaty->setChecked(!after.isEmpty());
    ui->RbDataWstapienia->setEnabled(!after.isEmpty());
    ui->RbDataNowicjatu->setEnabled(!after.isEmpty());
    setDateRadios(after == QLatin1String("WstapienieData") ? 0 : after == QLatin1String("NowicjatDataOd") ? 1 : -1);

    // 3. chancery book
    ui->CbNumeracja->setChecked(s.readSharedFlag(QStringLiteral("SelfNrBySignature"), true));
    // Shared flags default to true for numbering and false for the old book when nothing is
    // stored.
    ui->CbStaraKsiazka->setChecked(s.readSharedFlag(QStringLiteral("ShowOldKK"), false));
    // KKDefaultYear is stored as the year minus 2000, since BtnOKClick writes currentData - 2000.
    // For example, 2024 is stored as 24 and passed here as 2000 + 24.
    const int yearIndex = s.readSharedOrDefault(QStringLiteral("KKDefaultYear")).toInt();
    ui->CbRocznik->clear();
    for (int year : data::AppSettings::chanceryYears(2000 + yearIndex))
        ui->CbRocznik->addItem(QString::number(year), year);
    // Selects the item at position yearIndex when it exists, otherwise none (-1). BtnOKClick keeps
    // the stored year when nothing is selected.
    ui->CbRocznik->setCurrentIndex(yearIndex >= 0 && yearIndex < ui->CbRocznik->count() ? yearIndex : -1);
    // The pattern falls back to DefaultMarkingPattern when nothing is stored.
    ui->EdOznaczenie->setText(sharedText(s, QStringLiteral("OznWatku"), patterns::DefaultMarkingPattern));
    markTokenItems();
    // Each shared key starting with "Ozn", except the pattern itself, is loaded into a checkbox
    // with the same object name. Keys without a matching box are skipped.
    for (const data::SharedKey& k : data::AppSettings::sharedKeys()) {
        if (!k.key.startsWith(QLatin1String("Ozn")) || k.key == QLatin1String("OznWatku"))
            continue;
        if (auto* box = findChild<QCheckBox*>(k.key))
            box->setChecked(s.readSharedFlag(k.key, k.defaultValue.toBool()));
    }
    // When OznAll is checked, the component boxes are derived from the pattern, overriding the
    // values just loaded for them.
    if (ui->OznAll->isChecked())
        alignComponents();

    // 4. printing
    const auto kindIndex = [&](const char* key) {
        // The value is stored as text. Unparsable or out-of-range values give -1, which means no
        // selection. For example, " 3" trims to 3 and selects item 3, while "7" with five actions
        // gives -1.
        bool ok = false;
        const int i = sharedText(s, QString::fromLatin1(key), QStringLiteral("0")).trimmed().toInt(&ok);
        return ok && i >= 0 && i < int(printActions().size()) ? i : -1;
    };
    // Both combos already hold printActions(), so the range check above matches their item count.
    ui->CbPrintKind->setCurrentIndex(kindIndex("PrintKind"));
    ui->CbPreviewKind->setCurrentIndex(kindIndex("PreviewKind"));
    // Checked only when a value exists and is not "0"; a missing key leaves the box clear despite
    // the "1" default.
    ui->CbAutoPrintArea->setChecked(s.sharedExists(QStringLiteral("AutoPrintArea"), SharedScope::Nobody) &&
                                    sharedText(s, QStringLiteral("AutoPrintArea"), QStringLiteral("1")) !=
                                        QLatin1String("0"));

    // 5. religious status: a blank first item stands for "none"
    const QList<QPair<int, QString>> statuses = s.religiousStatuses();
    // Stage i is paired with the combo Status(i+1), both here and in BtnOKClick.
    const QStringList& stages = data::AppSettings::statusStageKeys();
    for (int i = 0; i < stages.size(); ++i) {
        QComboBox* box = statusList(i);
        box->clear();
        // The blank first item carries -1. A stored -1, a missing value or an id no longer listed
        // makes findData return -1, and qMax turns that into 0, the blank item.
        box->addItem(QString(), -1);
        for (const auto& [id, name] : statuses)
            box->addItem(name, id);
        const int id = s.readShared(stages[i], -1).toInt();
        box->setCurrentIndex(qMax(0, box->findData(id)));
    }
    ui->CbApllyChangeConventStat->setChecked(
        s.sharedExists(QStringLiteral("ApllyChangeConventStat"), SharedScope::Nobody) &&
        sharedText(s, QStringLiteral("ApllyChangeConventStat"), QStringLiteral("0")) == QLatin1String("1"));

    // 6. captions
    for (const auto& [key, caption] : data::AppSettings::captionKeys()) {
        // Each caption key names its own line edit. Stored text is shown only when the key exists;
        // otherwise the built-in caption is shown.
        auto* edit = findChild<QLineEdit*>(key);
        edit->setText(s.sharedExists(key, SharedScope::Nobody) ? sharedText(s, key, caption) : caption);
    }

    // 7. performance
    ui->TrackBar->setValue(s.dataLoadMode());
}

// Stores the font in the member read by the getters and saved on OK, then shows it on the label.
// The tooltip uses pointSize, which is -1 for a pixel-sized font.
void TConfiguration::setSample(bool editor, const QFont& font)
{
    QFont sample = font;
    (editor ? m_editorFont : m_tableFont) = font;
    QLabel* label = editor ? ui->CzcionkaEdytora : ui->CzcionkaTabeli;
    label->setFont(sample);
    label->setToolTip(QStringLiteral("%1, %2 pkt").arg(font.family()).arg(font.pointSize()));
}

// Auto-exclusion is switched off around setChecked because an auto-exclusive radio cannot be
// unchecked directly. With which = -1, both radios end up clear.
void TConfiguration::setDateRadios(int which)
{
    for (int i = 0; i < 2; ++i) {
        QRadioButton* r = i == 0 ? ui->RbDataWstapienia : ui->RbDataNowicjatu;
        r->setAutoExclusive(false);
        r->setChecked(i == which);
        r->setAutoExclusive(true);
    }
}

// Turning the box off clears both radios. Turning it on with neither chosen selects the entry date
// (0), so a checked box always saves a choice.
void TConfiguration::CbZaznaczDatyClick(bool checked)
{
    ui->RbDataWstapienia->setEnabled(checked);
    ui->RbDataNowicjatu->setEnabled(checked);
    if (!checked)
        setDateRadios(-1);
    else if (!ui->RbDataWstapienia->isChecked() && !ui->RbDataNowicjatu->isChecked())
        setDateRadios(0);
}

// Only family and point size are copied into a fresh QFont, so style, weight and other attributes
// from the dialog are dropped. The rounded fractional size is used when pointSize reports none.
void TConfiguration::BtnCzcionkaEdytoraClick()
{
    if (const auto f = chooseFont(m_editorFont, this)) {
        QFont chosen;
        chosen.setFamily(f->family());
        chosen.setPointSize(f->pointSize() > 0 ? f->pointSize() : qRound(f->pointSizeF()));
        setSample(true, chosen);
    }
}

// Same narrowing as for the editor font, applied to the table sample.
void TConfiguration::BtnCzcionkaTabeliClick()
{
    if (const auto f = chooseFont(m_tableFont, this)) {
        QFont chosen;
        chosen.setFamily(f->family());
        chosen.setPointSize(f->pointSize() > 0 ? f->pointSize() : qRound(f->pointSizeF()));
        setSample(false, chosen);
    }
}

// A caption counts as present when its bracketed text appears anywhere in the edit, ignoring case.
void TConfiguration::markNameItems()
{
    const QString text = ui->EdImiona->text();
    for (QAction* a : m_namesMenu->actions())
        a->setChecked(text.contains(a->text(), Qt::CaseInsensitive));
}

// Refreshes the checks before showing, and maps the widget-local click point to screen coordinates
// for popup.
void TConfiguration::EdImionaContextPopup(const QPoint& pos)
{
    markNameItems();
    m_namesMenu->popup(ui->EdImiona->mapToGlobal(pos));
}

void TConfiguration::MenuImionaClick(QAction* item)
{
    QLineEdit* e = ui->EdImiona;
    // Strips the brackets: an action text of "[X]" yields the caption "X".
    const QString caption = item->text().mid(1, item->text().size() - 2);
    const bool marked = e->text().contains(item->text(), Qt::CaseInsensitive);
    // The edit covers the selection when there is one; otherwise it works at the caret with length
    // 0.
    const int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    const int length = e->hasSelectedText() ? int(e->selectedText().size()) : 0;
    // toggleNameCaption gets the current text, the span and whether the caption is already
    // present, and returns both the new text and the caret position to apply.
    const patterns::TextEdit r = patterns::toggleNameCaption(e->text(), start, length, caption, marked);
    e->setText(r.text);
    e->setCursorPosition(r.caret);
    markNameItems();
}

// Unlike the names menu, matching here is case-sensitive.
void TConfiguration::markTokenItems()
{
    const QString pattern = ui->EdOznaczenie->text();
    for (QAction* a : m_tokenMenu->actions())
        a->setChecked(pattern.contains(a->text()));
}

// Sets the five component boxes from what markingComponents finds in the current pattern text.
void TConfiguration::alignComponents()
{
    const patterns::MarkingComponents c = patterns::markingComponents(ui->EdOznaczenie->text());
    ui->OznRok->setChecked(c.rok);
    ui->OznSygnatura->setChecked(c.sygnatura);
    ui->OznNumer->setChecked(c.numer);
    ui->OznNrSprawy->setChecked(c.nrSprawy);
    ui->OznNrAkt->setChecked(c.nrAkt);
}

// Unchecking leaves the component boxes as they are.
void TConfiguration::OznAllClick(bool checked)
{
    if (checked)
        alignComponents();
}

void TConfiguration::MenuOznaczenieClick(QAction* item)
{
    // The token is toggled in the pattern text, then the checks and, under OznAll, the component
    // boxes follow the new text.
    ui->EdOznaczenie->setText(patterns::toggleMarkingToken(ui->EdOznaczenie->text(), item->text()));
    markTokenItems();
    if (ui->OznAll->isChecked())
        alignComponents();
}

bool TConfiguration::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the marking edit, by mouse or by keyboard, pops up the token menu at the mouse.
    if (watched == ui->EdOznaczenie) {
        // A mouse press always counts as entering the edit. A focus-in counts only for Tab,
        // Backtab or shortcut focus.
        bool enter = event->type() == QEvent::MouseButtonPress;
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            enter =
                reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
        }
        if (enter) {
            markTokenItems();
            m_tokenMenu->popup(QCursor::pos());
            // A press is consumed (true), so the edit never handles it. A focus-in is passed on
            // (false), so the edit still takes focus.
            return event->type() == QEvent::MouseButtonPress;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TConfiguration::BtnAnulujClick()
{
    // Nothing is written here. Values written by FormShow are still saved by showConfiguration.
    reject();
}

void TConfiguration::BtnOKClick()
{
    data::AppSettings& s = m_settings;

    // 1-3: loading mode, names pattern and the names of every person
    s.write(QStringLiteral("DataLoadMode"), ui->TrackBar->value());
    // Marks the workstation code as moved and stores the edit's captions in placeholder form for
    // all users.
    s.write(kDisplayNames, QStringLiteral("-1"));
    const QString pattern = patterns::namesToPlaceholders(ui->EdImiona->text());
    s.writeShared(kDisplayNames, SharedScope::AllUsers, pattern);
    // Person names are rebuilt only when sharedValues() is true.
    if (s.sharedValues())
        s.rebuildPersonNames(pattern); // a failure is rolled back and logged; the pattern stays

    // 4-6: workstation settings
    if (ui->CbZaznaczDaty->isChecked()) {
        // If neither radio is checked, the stored MarkDatesAfter value is left unchanged.
        if (ui->RbDataNowicjatu->isChecked())
            s.write(QStringLiteral("MarkDatesAfter"), QStringLiteral("NowicjatDataOd"));
        else if (ui->RbDataWstapienia->isChecked())
            s.write(QStringLiteral("MarkDatesAfter"), QStringLiteral("WstapienieData"));
    } else {
        // An empty value is what FormShow reads as "marking off".
        s.write(QStringLiteral("MarkDatesAfter"), QStringLiteral(""));
    }
    // Stored inverted, matching how FormShow sets the box.
    s.writeFlag(QStringLiteral("ShowRecordId"), !ui->CbLp->isChecked());
    s.setEditorFont(m_editorFont);
    s.setTableFont(m_tableFont);
    if (ui->CbAktualizacje->isChecked()) {
        s.write(QStringLiteral("DisableInfoPanel"), 0);
    } else {
        s.write(QStringLiteral("DisableInfoPanel"), 1);
        // The start panel then shows its switched-off page; a missing page changes nothing.
        const QString dir = Paths::programDir() + QStringLiteral("Panel M/");
        // The existing info.htm is removed first because QFile::copy does not overwrite an
        // existing file.
        if (QFile::exists(dir + QStringLiteral("info_off.htm"))) {
            QFile::remove(dir + QStringLiteral("info.htm"));
            QFile::copy(dir + QStringLiteral("info_off.htm"), dir + QStringLiteral("info.htm"));
        }
    }

    // 7: religious status, for users without their own choice
    s.writeShared(QStringLiteral("ApllyChangeConventStat"), SharedScope::Default,
                  ui->CbApllyChangeConventStat->isChecked() ? 1 : 0);
    // Each stage gets its combo's data; the blank item saves -1.
    const QStringList& stages = data::AppSettings::statusStageKeys();
    for (int i = 0; i < stages.size(); ++i)
        s.writeShared(stages[i], SharedScope::Default, statusList(i)->currentData().toInt());

    // 8: congregation
    const std::pair<QLineEdit*, const char*> contact[] = {{ui->Adres1, "Adres1"},   {ui->Adres2, "Adres2"},
                                                          {ui->Telefon, "Telefon"}, {ui->Fax, "Fax"},
                                                          {ui->EMail, "e-mail"},    {ui->WWW, "www"}};
    // Written for all users, unlike the Default-scope printing and status values.
    for (const auto& [edit, key] : contact)
        s.writeShared(QString::fromLatin1(key), SharedScope::AllUsers, edit->text());

    // 9: captions
    for (const auto& [key, caption] : data::AppSettings::captionKeys())
        s.writeShared(key, SharedScope::Default, findChild<QLineEdit*>(key)->text());

    // 10: chancery book
    s.writeShared(QStringLiteral("SelfNrBySignature"), SharedScope::AllUsers, ui->CbNumeracja->isChecked() ? 1 : 0);
    if (ui->CbRocznik->currentIndex() >= 0) // no year chosen: the stored one stays
        s.writeShared(QStringLiteral("KKDefaultYear"), SharedScope::AllUsers,
                      ui->CbRocznik->currentData().toInt() - 2000);
    // The old-book flag is written as a bool, while numbering is written as 1 or 0.
    s.writeShared(QStringLiteral("ShowOldKK"), SharedScope::AllUsers, ui->CbStaraKsiazka->isChecked());
    // Recomputed so that, under OznAll, the saved component boxes match the saved pattern.
    markTokenItems();
    if (ui->OznAll->isChecked())
        alignComponents();
    s.writeShared(QStringLiteral("OznWatku"), SharedScope::AllUsers, ui->EdOznaczenie->text());
    // Each name must be a checkbox's object name, because findChild's result is used unchecked.
    for (const char* key : {"OznAdresat", "OznAdres1", "OznAdres2", "OznTemat", "OznNaglowek", "OznRok", "OznSygnatura",
                            "OznNumer", "OznNrSprawy", "OznNrAkt", "OznAll"})
        s.writeShared(QString::fromLatin1(key), SharedScope::AllUsers,
                      findChild<QCheckBox*>(QString::fromLatin1(key))->isChecked());

    // 11: printing, for users without their own choice
    s.writeShared(QStringLiteral("AutoPrintArea"), SharedScope::Default,
                  ui->CbAutoPrintArea->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Written as the index in text form. No selection writes "-1", which FormShow reads back as no
    // selection.
    s.writeShared(QStringLiteral("PrintKind"), SharedScope::Default, QString::number(ui->CbPrintKind->currentIndex()));
    s.writeShared(QStringLiteral("PreviewKind"), SharedScope::Default,
                  QString::number(ui->CbPreviewKind->currentIndex()));

    // accept() makes exec return QDialog::Accepted, which showConfiguration turns into true.
    accept();
}

bool showConfiguration(data::AppSettings& settings, QWidget* parent)
{
    // The dialog is destroyed at the end of the inner block, before save runs.
    bool accepted = false;
    {
        TConfiguration form(settings, parent);
        accepted = form.exec() == QDialog::Accepted;
    }
    // Saving happens on both outcomes, so the values FormShow wrote during the names move are kept
    // even after Anuluj. A failure is only logged, naming the workstation user file.
    if (!settings.save())
        ProgramLog::add(QStringLiteral("Nie można zapisać ustawień stanowiska w pliku %1")
                            .arg(settings.workstation().files().user));
    return accepted;
}

} // namespace valdrin::shell
