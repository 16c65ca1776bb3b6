/*
 * Base dialog for record cards. It binds its data controls to one data set and runs showSequence()
 * before exec() and hideSequence() on leaving. It drives three modes: Normal editing, FilterMode,
 * which builds a WHERE condition, and DefaultValuesMode, which stores default values. Every exit
 * (OK, Cancel, Escape, window close) passes through BtnOKClick or BtnCancelClick into
 * finishModal(). A record's changes are found by comparing field values with a snapshot taken on
 * entry. Writes made by cards opened from this one are counted in m_pending, so that the main
 * card's OK commits them or its Cancel rolls them back. Cards adjust behaviour through
 * ValidateRecord, BeforeSave and the other virtual operations.
 */
#include "editors/common/tformtemplate.h"
#include "ui_tformtemplate.h"

#include "access/permissions.h"
#include "controls/dbcontrols.h"
#include "controls/tdbadvgrid.h"
#include "controls/tdbcomboposition.h"
#include "controls/tesseldbdateedit.h"
#include "dataset/dataset.h"
#include "dataset/partialdate.h"
#include "editors/common/timeperioddialog.h"
#include "platform/clock.h"
#include "platform/codec1250.h"
#include "platform/errortext.h"
#include "platform/inifile.h"
#include "platform/inputguard.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "register/lookupservice.h"
#include "register/tdane.h"
#include "shell/panel.h"
#include "shell/tmain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace valdrin::editors {

using data::DataSet;
using data::DataSetState;
using data::Field;
using data::FieldType;

namespace {

// The four audit columns. ActInfo and the time-period filter need all four; the value files skip
// them, together with Id.
const QStringList kAuditFields{QStringLiteral("DataUtworzenia"), QStringLiteral("DataModyfikacji"),
                               QStringLiteral("KtoUtworzyl"), QStringLiteral("KtoZmodyfikowal")};

// Case-insensitive, so "ID" or "datautworzenia" also count.
bool isAuditOrId(const QString& name)
{
    if (name.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0)
        return true;
    for (const QString& a : kAuditFields)
        if (a.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A value equal to its snapshot: null and empty text are the same to the user.
bool sameValue(const QVariant& a, const QVariant& b, FieldType type)
{
    // For text types, null and empty text are equal, and fixed-char values also ignore padding, so
    // "Kowal " equals "Kowal". For other types, two nulls are equal and a null never equals a
    // value.
    if (data::isTextType(type)) {
        const QString sa = a.isValid() ? a.toString() : QString();
        const QString sb = b.isValid() ? b.toString() : QString();
        return type == FieldType::FixedChar ? sa.trimmed() == sb.trimmed() : sa == sb;
    }
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}

// Text of a field for the value files: the stored value, not a shown form.
QString storedText(const Field& f)
{
    // Writes dates and times as ISO text and floats with 15 significant digits, so that
    // restoreText reads back the same value. Other types use the QVariant text.
    const QVariant v = f.value();
    switch (f.type()) {
    case FieldType::Date: return v.toDate().toString(Qt::ISODate);
    case FieldType::DateTime: return v.toDateTime().toString(Qt::ISODate);
    case FieldType::Time: return v.toTime().toString(Qt::ISODate);
    case FieldType::Float:
    case FieldType::Bcd: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

// Reverses storedText. Unreadable numbers throw DataSetError carrying the text, which
// readValuesFrom logs before skipping the key. An unreadable date or time sets an invalid value.
// Blobs are left alone.
void restoreText(Field& f, const QString& text)
{
    switch (f.type()) {
    case FieldType::Date: f.setValue(QDate::fromString(text.trimmed(), Qt::ISODate)); break;
    case FieldType::DateTime: f.setValue(QDateTime::fromString(text.trimmed(), Qt::ISODate)); break;
    case FieldType::Time: f.setValue(QTime::fromString(text.trimmed(), Qt::ISODate)); break;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok)
            throw data::DataSetError(text);
        f.setValue(n);
        break;
    }
    case FieldType::Float:
    case FieldType::Bcd: {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        if (!ok)
            throw data::DataSetError(text);
        f.setValue(d);
        break;
    }
    case FieldType::Blob: break;
    default: f.setValue(text); break;
    }
}

QByteArray encodeForFile(const QString& text)
{
    // Windows-1250 where it fits, as the files of earlier installations hold; UTF-8 otherwise.
    return fitsWin1250(text) ? toWin1250(text) : text.toUtf8();
}

QString decodeFromFile(const QByteArray& bytes)
{
    // Tries strict UTF-8 first. If any byte sequence is invalid, the same bytes are decoded as
    // Windows-1250, the encoding encodeForFile uses when the text fits it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? fromWin1250(bytes) : text;
}

// Push and tool buttons count here; check boxes and radio buttons, which are also
// QAbstractButtons, are excluded.
bool isDataButton(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QCheckBox*>(w) &&
           !qobject_cast<const QRadioButton*>(w);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TFormTemplate::TFormTemplate(const CardContext& context, int module, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TFormTemplate)
    , m_context(context)
    , m_module(module)
{
    ui->setupUi(this);
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The alert strip starts hidden; showAlert shows it, and the single-shot timer below hides it
    // again after 5 s.
    m_alert = ui->Alert;
    m_alert->hide();
    // The toolbar fills the top panel with no margins; createActions then puts the toolbar actions
    // on it.
    auto* top = new QHBoxLayout(ui->PanelGorny);
    top->setContentsMargins(0, 0, 0, 0);
    m_toolBar = new QToolBar(ui->PanelGorny);
    m_toolBar->setObjectName(QStringLiteral("PasekNarzedzi"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    top->addWidget(m_toolBar);
    createActions();
    m_alertTimer = new QTimer(this);
    m_alertTimer->setSingleShot(true);
    m_alertTimer->setInterval(5000);
    connect(m_alertTimer, &QTimer::timeout, m_alert, &QLabel::hide);
    // While the card is shown, ActiveControlTimerTimer runs every 250 ms to highlight the focused
    // control's label and to blink Cancel.
    m_activeControlTimer = new QTimer(this);
    m_activeControlTimer->setObjectName(QStringLiteral("ActiveControlTimer"));
    m_activeControlTimer->setInterval(250);
    connect(m_activeControlTimer, &QTimer::timeout, this, &TFormTemplate::ActiveControlTimerTimer);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TFormTemplate::BtnOKClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TFormTemplate::BtnCancelClick);
    ApplyStyle();
}

TFormTemplate::~TFormTemplate()
{
    delete ui;
}

void TFormTemplate::createActions()
{
    // Each entry gives an object name, a caption, a hint, a shortcut, a slot and whether the
    // action appears on the toolbar. Every action is added to the dialog, so the shortcuts of
    // actions kept off the toolbar still work.
    struct Def {
        const char* name;
        QString caption;
        QString hint;
        QKeySequence key;
        void (TFormTemplate::*slot)();
        bool onToolbar;
    };
    const QList<Def> defs{
        {"ActPrior", QStringLiteral("Poprzednia"), QStringLiteral("Poprzednia karta"), QKeySequence(Qt::Key_PageUp),
         &TFormTemplate::ActPriorExecute, true},
        {"ActNext", QStringLiteral("Następna"), QStringLiteral("Następna karta"), QKeySequence(Qt::Key_PageDown),
         &TFormTemplate::ActNextExecute, true},
        {"ActEditCut", QStringLiteral("Wytnij"),
         QStringLiteral("Wytnij|Usuwa zaznaczony tekst i umieszcza go w schowku"),
         QKeySequence(QStringLiteral("Ctrl+X")), &TFormTemplate::ActEditCutExecute, false},
        {"ActEditCopy", QStringLiteral("Kopiuj"),
         QStringLiteral("Kopiuj|Kopiuje zaznaczony tekst i umieszcza go w schowku"),
         QKeySequence(QStringLiteral("Ctrl+C")), &TFormTemplate::ActEditCopyExecute, false},
        {"ActEditPaste", QStringLiteral("Wklej"), QStringLiteral("Wklej|Wkleja zawartość schowka"),
         QKeySequence(QStringLiteral("Ctrl+V")), &TFormTemplate::ActEditPasteExecute, false},
        {"ActSaveChanges", QStringLiteral("Zapisz zmiany"), QStringLiteral("Zapisz zmiany\r\nna karcie"),
         QKeySequence(QStringLiteral("Ctrl+S")), &TFormTemplate::ActSaveChangesExecute, true},
        {"ActPrint", QStringLiteral("Drukuj"), QStringLiteral("Drukuj"), QKeySequence(QStringLiteral("Ctrl+P")),
         &TFormTemplate::ActPrintExecute, true},
        {"ActInfo", QStringLiteral("Informacja"), QStringLiteral("Wyświetl informację\r\no tej karcie"),
         QKeySequence(QStringLiteral("Ctrl+I")), &TFormTemplate::ActInfoExecute, true},
        {"ActReset", QStringLiteral("Resetuj"), QStringLiteral("Resetuj zawartość rubryk,\r\naby wprowadzić nowe dane"),
         QKeySequence(), &TFormTemplate::ActResetExecute, true},
        {"ActTimePeriodFilter", QStringLiteral("Data utworzenia..."),
         QStringLiteral("Filtracja dat utworzenia\r\noraz modyfikacji kart"), QKeySequence(),
         &TFormTemplate::ActTimePeriodFilterExecute, true},
        {"ActBlockControl", QStringLiteral("Zablokuj/Odblokuj"), QStringLiteral("Zablokuj/Odblokuj"),
         QKeySequence(QStringLiteral("Ctrl+B")), &TFormTemplate::ActBlockControlExecute, false},
        {"ActNextTab", QStringLiteral("Następna zakładka"), QStringLiteral("Następna zakładka"),
         QKeySequence(QStringLiteral("Alt+Right")), &TFormTemplate::ActNextTabExecute, false},
        {"ActPrevTab", QStringLiteral("Poprzednia zakładka"), QStringLiteral("Poprzednia zakładka"),
         QKeySequence(QStringLiteral("Alt+Left")), &TFormTemplate::ActPrevTabExecute, false},
        {"ActHelp", QStringLiteral("Pomoc"), QStringLiteral("Pomoc"), QKeySequence(Qt::Key_F1),
         &TFormTemplate::ActHelpExecute, true},
    };
    for (const Def& d : defs) {
        auto* a = new QAction(d.caption, this);
        a->setObjectName(QString::fromLatin1(d.name));
        // A hint "short|long": the short part is the tool tip, the long one the status text.
        const QString hint = QString(d.hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const qsizetype bar = hint.indexOf(QLatin1Char('|'));
        a->setToolTip(bar < 0 ? hint : hint.left(bar));
        a->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
        // The raw hint, line breaks unchanged, stays available as a property.
        a->setProperty("hint", d.hint);
        if (!d.key.isEmpty()) {
            a->setShortcut(d.key);
            // A window shortcut fires from any widget inside the card, not only when the action's
            // own widget has focus.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        connect(a, &QAction::triggered, this, d.slot);
        addAction(a);
        if (d.onToolbar)
            m_toolBar->addAction(a);
        // action() looks actions up by object name; a misspelt name returns nullptr, which callers
        // here dereference directly.
        m_actions.insert(a->objectName(), a);
    }
    // Reset and the time-period filter start hidden; setCardMode shows them only in filter and
    // default-values modes.
    action(QStringLiteral("ActReset"))->setVisible(false);
    action(QStringLiteral("ActTimePeriodFilter"))->setVisible(false);
}

QAction* TFormTemplate::action(const QString& name) const
{
    return m_actions.value(name);
}

QTabWidget* TFormTemplate::Zakladki() const
{
    return ui->Zakladki;
}

QPushButton* TFormTemplate::BtnOK() const
{
    return ui->BtnOK;
}

QPushButton* TFormTemplate::BtnCancel() const
{
    return ui->BtnCancel;
}

void TFormTemplate::addPage(QWidget* page)
{
    // The tab label is the page's window title, so the page must have its title set before it is
    // added.
    ui->Zakladki->addTab(page, page->windowTitle());
    page->setAutoFillBackground(true);
}

void TFormTemplate::addFooterWidget(QWidget* widget)
{
    // Assumes that the bottom panel's layout is a QHBoxLayout. Index 0 puts the widget before
    // everything already in the panel.
    auto* box = static_cast<QHBoxLayout*>(ui->PanelDolny->layout());
    box->insertWidget(0, widget);
}

// ---- ModuleEditor ----------------------------------------------------------------------------

void TFormTemplate::setDataSet(DataSet* dataSet)
{
    m_dataSet = dataSet;
    // The controls are bound first. Then each position combo without its own list handler gets the
    // data module's lookup service, but only when a data module is present.
    controls::bindDataControls(this, dataSet);
    for (controls::TDBComboPosition* c : findChildren<controls::TDBComboPosition*>())
        if (dane() && !c->hasListEvent())
            c->setLookupService(&dane()->lookup());
}

void TFormTemplate::resetState()
{
    m_detailChanged = false;
    m_postedId = 0;
    m_subject.clear();
    m_cardText.clear();
}

void TFormTemplate::setMode(browse::ModuleEditor::Mode mode)
{
    // Maps the browser's mode onto the card's own mode numbers.
    switch (mode) {
    case browse::ModuleEditor::Mode::Normal: setCardMode(Normal); break;
    case browse::ModuleEditor::Mode::Filter: setCardMode(FilterMode); break;
    case browse::ModuleEditor::Mode::DefaultValues: setCardMode(DefaultValuesMode); break;
    }
}

void TFormTemplate::setCardMode(int mode)
{
    // ModeChanged runs before m_mode is updated, so inside it m_mode is still the old mode and the
    // argument is the new one.
    if (mode != m_mode)
        ModeChanged(mode);
    m_mode = mode;
    const bool special = mode == FilterMode || mode == DefaultValuesMode;
    // In the special modes only Reset, the time-period filter and Help stay visible. In other
    // modes Reset and the filter are hidden and all others shown. Help's visibility is never
    // touched.
    for (QAction* a : std::as_const(m_actions)) {
        const QString n = a->objectName();
        if (n == QLatin1String("ActReset") || n == QLatin1String("ActTimePeriodFilter"))
            a->setVisible(special);
        else if (n != QLatin1String("ActHelp"))
            a->setVisible(!special);
    }
    UpdateCaption();
}

bool TFormTemplate::isMainDataSet() const
{
    // An explicit setting wins. Otherwise the card is the main one when its data set is the data
    // module's set for the module's table.
    if (m_mainSet)
        return m_isMain;
    if (!dane() || !m_dataSet)
        return false;
    return m_dataSet == dane()->dataSet(dane()->moduleTable(m_module));
}

void TFormTemplate::setBaseCaption(const QString& caption)
{
    m_baseCaption = caption;
    UpdateCaption();
}

void TFormTemplate::setSubject(const QString& subject)
{
    m_subject = subject;
    UpdateCaption();
}

void TFormTemplate::setCardText(const QString& text)
{
    m_cardText = text;
    UpdateCaption();
}

bool TFormTemplate::execModal()
{
    // Without a data set of its own, the card opens on its module's table set.
    if (!m_dataSet && dane())
        setDataSet(dane()->dataSet(dane()->moduleTable(m_module)));
    if (m_mode != DesignMode)
        showSequence();
    // m_inModal lets BtnCancelClick act while exec() runs, even before the window is visible.
    m_inModal = true;
    const int result = exec();
    m_inModal = false;
    return result == QDialog::Accepted;
}

// ---- show and hide ---------------------------------------------------------------------------

void TFormTemplate::showSequence()
{
    // The master, by default the data module's client query, is what Prior and Next move through
    // and what is refreshed after a save.
    if (!m_master && dane())
        m_master = dane()->clientQuery();
    if (m_baseCaption.isEmpty() && dane()) {
        try {
            // If the module name cannot be read, the caption stays empty; the card still opens.
            m_baseCaption = dane()->moduleName(m_module);
        } catch (const std::exception&) {
        }
    }
    m_detailChanged = false;
    m_pending.clear();
    ProgramLog::add(QStringLiteral("Otwarcie edytora (State=%1, CurrentDataSet=%2, MasterDataSet=%3)")
                        .arg(m_dataSet ? int(m_dataSet->state()) : 0)
                        .arg(m_dataSet ? m_dataSet->name() : QString(), m_master ? m_master->name() : QString()));
    // The audit bounds of the filter start empty on every opening.
    m_period = TimePeriodFilter{};
    // Labels are matched to controls by position only on the first show, once the layout exists.
    if (m_firstShow) {
        linkLabels();
        m_firstShow = false;
    }
    loadBlocked();
    loadDetailLayouts();
    // OK stays usable in a read-only view, so it can close the card. It is also usable when the
    // user may write, or in a special mode. Save needs write permission and a card that is not
    // read-only.
    const bool writable = mayWrite() && !m_readOnlyView;
    ui->BtnOK->setEnabled(m_readOnlyView || writable || m_mode != Normal);
    action(QStringLiteral("ActSaveChanges"))->setEnabled(writable);
    if (m_mode == Normal) {
        // The snapshot is taken before defaults are loaded into an inserted record, so loaded
        // defaults count as changes in IsModified.
        takeSnapshot();
        UpdateNavigation();
        UpdateCaption();
        if (m_dataSet && m_dataSet->state() == DataSetState::Insert)
            LoadDefaultValues();
        // Opens on the first visible tab.
        for (int i = 0; i < ui->Zakladki->count(); ++i)
            if (ui->Zakladki->isTabVisible(i)) {
                ui->Zakladki->setCurrentIndex(i);
                break;
            }
        // Focus goes to the first enabled, visible data control on that tab that the Tab key can
        // reach.
        for (QWidget* w : dataControls())
            if (w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus) &&
                ui->Zakladki->currentWidget() && ui->Zakladki->currentWidget()->isAncestorOf(w)) {
                w->setFocus();
                break;
            }
        EnterNewRecord();
    } else {
        // ModeChanged(m_mode) sets up the empty special-mode record; this is skipped when the data
        // set is already being edited.
        if (m_dataSet && !m_dataSet->isEditing())
            ModeChanged(m_mode);
        UpdateCaption();
        ui->Zakladki->setCurrentIndex(0);
        if (m_mode == FilterMode) {
            // Filter date edits leave bound mode so they keep their own typed value, which
            // BuildFilterCondition reads through sqlCondition().
            for (controls::TTesselDBDateEdit* d : dateEdits())
                d->setBoundMode(false);
            // When continuing a filter, the last filter's values come back from filter.ini.
            if (m_continueFilter)
                readValuesFrom(QStringLiteral("filter.ini"));
        } else if (m_mode == DefaultValuesMode) {
            readValuesFrom(QStringLiteral("defaults.ini"));
        }
        showAlert(m_mode == FilterMode ? FilterAlert : DefaultsAlert);
    }
    // The first tick runs at once, so the label of the initial focus is highlighted without
    // waiting 250 ms.
    ActiveControlTimerTimer();
    m_activeControlTimer->start();
}

void TFormTemplate::hideSequence()
{
    m_alertTimer->stop();
    m_alert->hide();
    // Date edits switched to search mode for filtering return to bound mode.
    if (m_mode == FilterMode)
        for (controls::TTesselDBDateEdit* d : dateEdits())
            d->setBoundMode(true);
    m_activeControlTimer->stop();
    // The highlighted label goes back to the default palette before the focus record is forgotten.
    if (m_lastFocus)
        if (QLabel* l = labelOf(m_lastFocus))
            l->setPalette(QPalette());
    m_lastFocus = nullptr;
    ui->BtnCancel->setPalette(QPalette());
    // Unposted edits are cancelled and the data set is closed on every exit, so any saving must
    // already have happened in BtnOKClick or saveCard.
    if (m_dataSet) {
        if (m_dataSet->isEditing())
            m_dataSet->cancel();
        m_dataSet->close();
    }
    // Both files are written for the data set still in hand; its name is the section key.
    saveBlocked();
    saveDetailLayouts();
    ProgramLog::add(QStringLiteral("Zamknięcie edytora (State=%1, CurrentDataSet=%2, MasterDataSet=%3)")
                        .arg(m_dataSet ? int(m_dataSet->state()) : 0)
                        .arg(m_dataSet ? m_dataSet->name() : QString(), m_master ? m_master->name() : QString()));
}

void TFormTemplate::finishModal(int result)
{
    // This is the single exit point: it runs hideSequence (except in design mode), forgets the
    // pending writes and ends exec() with the result.
    if (m_mode != DesignMode)
        hideSequence();
    m_detailChanged = false;
    m_pending.clear();
    QDialog::done(result);
}

void TFormTemplate::reject()
{
    // Any reject goes through the Cancel path, so the discard question and the rollback run.
    BtnCancelClick();
}

void TFormTemplate::closeEvent(QCloseEvent* event)
{
    // The close is refused here. BtnCancelClick closes the card itself, through finishModal,
    // unless the user keeps it open.
    event->ignore();
    BtnCancelClick();
}

void TFormTemplate::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        BtnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormTemplate::eventFilter(QObject* watched, QEvent* event)
{
    // Passes every event through unchanged.
    return QDialog::eventFilter(watched, event);
}

// ---- the buttons -----------------------------------------------------------------------------

bool TFormTemplate::focusToButtons()
{
    // Moving focus to a button makes the edited control lose focus. Events other than user input
    // are then processed, so its focus-out handling finishes without new clicks getting in. The
    // result is that of updateDataControls, and callers stop when it is false.
    QWidget* target = ui->BtnOK->isEnabled() ? ui->BtnOK : ui->BtnCancel;
    target->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return controls::updateDataControls(this);
}

void TFormTemplate::BtnOKClick()
{
    // Ignored while InputGuard is active or OK is disabled.
    if (InputGuard::active() || !ui->BtnOK->isEnabled())
        return;
    if (!focusToButtons())
        return;
    try {
        if (m_mode == Normal) {
            CheckDetailChanges();
            // An unchanged or read-only card closes as accepted; any edit in progress is cancelled
            // rather than posted.
            if (!IsModified() || m_readOnlyView) {
                if (m_dataSet && m_dataSet->isEditing())
                    m_dataSet->cancel();
                finishModal(QDialog::Accepted);
                return;
            }
            // A failed save keeps the card open; saveCard has already reported why.
            if (!saveCard(false))
                return;
        } else if (m_mode == FilterMode) {
            data::SqlCondition where;
            if (!BuildFilterCondition(where))
                return; // a criterion was refused; its box was shown
            // The filter's values go to filter.ini for the next continued filter. The filter
            // record itself is cancelled and never posted.
            writeValuesTo(QStringLiteral("filter.ini"));
            m_filterCondition = where;
            if (m_dataSet && m_dataSet->isEditing())
                m_dataSet->cancel();
        } else if (m_mode == DefaultValuesMode) {
            // The default-values record is kept only in defaults.ini and cancelled in the data
            // set.
            writeValuesTo(QStringLiteral("defaults.ini"));
            if (m_dataSet && m_dataSet->isEditing())
                m_dataSet->cancel();
        }
    } catch (const std::exception& e) {
        // Any other error is shown and the card stays open.
        Msg::error(errorText(e));
        return;
    }
    finishModal(QDialog::Accepted);
}

void TFormTemplate::BtnCancelClick()
{
    // Does nothing when the window is hidden and no exec() is running, so calls during closing are
    // ignored.
    if (!isVisible() && !m_inModal)
        return;
    // With pending writes on the main card, the user may refuse the discard and stay on the card.
    if (!confirmDiscard())
        return;
    try {
        if (m_dataSet && m_dataSet->isEditing())
            m_dataSet->cancel();
        // Only in Normal mode are the writes of the card and its sub-cards rolled back.
        if (m_mode == Normal)
            rollbackIfMain();
    } catch (const std::exception& e) {
        // Errors while cancelling are shown, but the card still closes.
        Msg::error(errorText(e));
    }
    finishModal(QDialog::Rejected);
}

// Validates, posts and commits the card. `stay`: Ctrl+S, the card stays on the saved record.
bool TFormTemplate::saveCard(bool stay)
{
    if (!m_dataSet)
        return false;
    bool ok = true;
    // ValidateRecord sets ok to false to stop the save; a card is expected to show its own
    // message.
    ValidateRecord(ok);
    if (!ok)
        return false;
    // The state is read before post(), which leaves insert state.
    const bool inserting = m_dataSet->state() == DataSetState::Insert;
    // With stay, the master's controls are disabled during the post. The Enable guard re-enables
    // them on every early return. After success, the guard is disarmed and they are enabled by
    // hand before the master moves, so the re-enabling happens exactly once.
    if (m_master && stay)
        m_master->disableControls();
    struct Enable {
        DataSet* ds;
        ~Enable()
        {
            if (ds)
                ds->enableControls();
        }
    } enable{m_master && stay ? m_master.data() : nullptr};
    try {
        BeforeSave();
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        m_dataSet->post();
    } catch (const data::PostNotApplied&) {
        // The data module has already reported PostNotApplied and AbortOperation; the card stays
        // open with the user's values.
        SaveFailed();
        return false; // reported by the data module; the card stays open
    } catch (const data::AbortOperation&) {
        SaveFailed();
        return false;
    } catch (const std::exception& e) {
        SaveFailed();
        Msg::error(errorText(e));
        return false;
    }
    // After the post, field 0 holds the record's id, including a new id for an insert.
    m_postedId = m_dataSet->field(0)->asInteger();
    // A sub-card tells its owner first; a main card then commits, together with everything its
    // sub-cards posted.
    postedAsSubCard(inserting);
    commitIfMain();
    if (!stay)
        return true;
    enable.ds = nullptr;
    if (m_master)
        m_master->enableControls();
    if (m_master && m_master->isActive() && dane()) {
        // A new record is appended to the client query so that the master can locate it; an edited
        // record's row is refreshed instead.
        if (inserting) {
            if (m_master == dane()->clientQuery())
                dane()->appendNewRows();
            m_master->locate(QStringLiteral("Id"), m_postedId);
        } else if (m_master == dane()->clientQuery()) {
            bool keep = false;
            dane()->refreshCurrentRow(keep);
        }
    }
    // The card reopens on the saved record for further editing, with a new snapshot.
    reopenOn(m_postedId);
    return true;
}

void TFormTemplate::reopenOn(qint64 id)
{
    if (!m_dataSet || !dane())
        return;
    // Opens the record with the given id. A record that is found is put into edit state, and
    // enterCard makes it the new baseline.
    dane()->locateAndOpenRecord(m_dataSet, id, true);
    if (!m_dataSet->isEmpty())
        m_dataSet->edit();
    enterCard();
}

void TFormTemplate::enterCard()
{
    // Field changes are now measured from this point, and earlier detail writes are forgotten.
    takeSnapshot();
    UpdateNavigation();
    UpdateCaption();
    EnterNewRecord();
    m_detailChanged = false;
    m_pending.clear();
}

// ---- writes of the cards opened from this one -------------------------------------------------

TFormTemplate* TFormTemplate::ownerCard() const
{
    // An explicitly set owner wins; otherwise the nearest TFormTemplate among the parent widgets
    // is the owner.
    if (m_owner)
        return m_owner;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* card = qobject_cast<TFormTemplate*>(w))
            return card;
    return nullptr;
}

QString TFormTemplate::writeLabel() const
{
    // An explicit label wins; otherwise caption "A" with subject "B" gives "A: B", and with no
    // subject just "A".
    if (!m_writeLabel.isEmpty())
        return m_writeLabel;
    return m_subject.isEmpty() ? m_baseCaption : m_baseCaption + QStringLiteral(": ") + m_subject;
}

void TFormTemplate::noteWrite(const QString& what, Write kind)
{
    // Any write marks the card as changed, so IsModified is true even when its own fields are not.
    m_detailChanged = true;
    // Writes with the same label share one entry of three counters. The order of Write's values
    // must match the three words in pendingWrites.
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.what == what; });
    if (it == m_pending.end()) {
        m_pending.append(Pending{what, {0, 0, 0}});
        it = m_pending.end() - 1;
    }
    ++it->counts[int(kind)];
    // Only the main card commits or rolls back; the cards between hear of the write on the way.
    if (!isMainDataSet())
        if (TFormTemplate* owner = ownerCard())
            owner->noteWrite(what, kind);
}

QStringList TFormTemplate::pendingWrites() const
{
    // For example, a label with two rows added and one deleted gives "- label (dodane: 2,
    // usunięte: 1)"; zero counts are left out.
    static const char* const kinds[] = {"dodane", "zmienione", "usunięte"};
    QStringList lines;
    for (const Pending& p : m_pending) {
        QStringList parts;
        for (int k = 0; k < 3; ++k)
            if (p.counts[k] > 0)
                parts << QStringLiteral("%1: %2").arg(QString::fromUtf8(kinds[k])).arg(p.counts[k]);
        lines << QStringLiteral("- %1 (%2)").arg(p.what, parts.join(QStringLiteral(", ")));
    }
    return lines;
}

// A card that is not its module's main card only posted: the write waits in the transaction of
// the card that opened it, whose OK must commit it even when its own fields are unchanged.
void TFormTemplate::postedAsSubCard(bool inserted)
{
    // A main card has no one to tell; its own commit covers the write.
    if (isMainDataSet())
        return;
    if (TFormTemplate* owner = ownerCard())
        owner->noteWrite(writeLabel(), inserted ? Write::Added : Write::Changed);
}

// Anuluj of the main card rolls back what its sub-cards and lists wrote: asked first, naming it.
bool TFormTemplate::confirmDiscard()
{
    // The question is asked only on a writable main card in Normal mode that has pending writes;
    // every other case discards without asking.
    if (m_mode != Normal || m_pending.isEmpty() || !isMainDataSet() || m_readOnlyView)
        return true;
    // Only Yes lets the cancel go on to the rollback.
    return Msg::ask(DiscardWritesQuestion.arg(pendingWrites().join(QLatin1Char('\r'))), Msg::Yes | Msg::No,
                    Msg::Kind::Warning) == Msg::Yes;
}

void TFormTemplate::ActSaveChangesExecute()
{
    QAction* a = action(QStringLiteral("ActSaveChanges"));
    // Ctrl+S does nothing outside Normal mode, in a read-only view, or while the action is
    // disabled or hidden.
    if (m_mode != Normal || m_readOnlyView || !a->isEnabled() || !a->isVisible())
        return;
    if (!focusToButtons())
        return;
    saveCard(true);
}

void TFormTemplate::ActPriorExecute()
{
    if (action(QStringLiteral("ActPrior"))->isEnabled())
        moveCard(-1);
}

void TFormTemplate::ActNextExecute()
{
    if (action(QStringLiteral("ActNext"))->isEnabled())
        moveCard(1);
}

void TFormTemplate::moveCard(int direction)
{
    // Navigation needs an open master and Normal mode.
    if (!m_master || !m_master->isActive() || !m_dataSet || m_mode != Normal)
        return;
    if (!focusToButtons())
        return;
    // The current id is kept so that the card can return to this record if the next one is gone.
    const qint64 fromId = m_dataSet->isActive() && m_dataSet->fieldCount() > 0 ? m_dataSet->field(0)->asInteger() : 0;
    try {
        CheckDetailChanges();
        if (IsModified()) {
            // Without permission to save, the answer stays No, so changes are cancelled and rolled
            // back without a question.
            const bool saving = action(QStringLiteral("ActSaveChanges"))->isEnabled() && !m_readOnlyView;
            Msg::Button answer = Msg::No;
            if (saving) {
                bool ok = true;
                ValidateRecord(ok);
                // A record that fails validation keeps the card on it; no question is asked.
                if (!ok)
                    return;
                answer = Msg::ask(SaveQuestion, Msg::Yes | Msg::No | Msg::Cancel);
            }
            if (answer == Msg::Cancel)
                return;
            if (answer == Msg::Yes) {
                const bool inserting = m_dataSet->state() == DataSetState::Insert;
                // PostNotApplied and AbortOperation keep the card on the record, already reported.
                // Other errors reach the outer handler and its error box.
                try {
                    BeforeSave();
                    m_dataSet->post();
                } catch (const data::PostNotApplied&) {
                    return;
                } catch (const data::AbortOperation&) {
                    return;
                }
                m_postedId = m_dataSet->field(0)->asInteger();
                postedAsSubCard(inserting);
                commitIfMain();
                if (dane() && m_master == dane()->clientQuery()) {
                    bool keep = false;
                    dane()->refreshCurrentRow(keep);
                }
            } else {
                // No cancels the edit and rolls back the main card's transaction, including
                // sub-card writes.
                if (m_dataSet->isEditing())
                    m_dataSet->cancel();
                rollbackIfMain();
            }
        } else {
            // An unchanged card still commits before moving, which ends the main card's
            // transaction on this record.
            if (m_dataSet->isEditing())
                m_dataSet->cancel();
            commitIfMain();
        }
        if (direction < 0)
            m_master->prior();
        else
            m_master->next();
        // The new record's id comes from the master's Id column, or 0 when there is none.
        const int idField = m_master->fieldIndex(QStringLiteral("Id"));
        const qint64 id = idField >= 0 ? m_master->field(idField)->asInteger() : 0;
        if (dane() && !dane()->openRecordForEdit(m_dataSet, id, true)) {
            // Deleted on another workstation (said so): an empty card would insert a new record.
            // The card goes back to the record it was on, or closes when that is gone too.
            if (m_master->isActive() && fromId > 0)
                m_master->locate(QStringLiteral("Id"), fromId);
            // If the old record cannot be reopened either, or there was none, the card closes as
            // rejected.
            if (fromId <= 0 || !dane()->openRecordForEdit(m_dataSet, fromId, true)) {
                finishModal(QDialog::Rejected);
                return;
            }
        }
        // The record that was reached becomes the new baseline.
        enterCard();
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
    }
}

void TFormTemplate::commitIfMain()
{
    // Only the main card ends the transaction; sub-cards leave it to the card that opened them.
    if (isMainDataSet() && dane())
        dane()->commit(true);
}

void TFormTemplate::rollbackIfMain()
{
    // The rollback is skipped when the connection is gone.
    if (isMainDataSet() && dane() && dane()->isConnected())
        dane()->rollback(true);
}

bool TFormTemplate::mayWrite() const
{
    // Without a permissions object, writing is allowed.
    if (!m_context.permissions)
        return true;
    const bool inserting = m_dataSet && m_dataSet->state() == DataSetState::Insert;
    // m_rightsModule, when set, decides whose rights apply. Insert state needs the Add right; any
    // other state needs Edit.
    return m_context.permissions->modulePermission(m_rightsModule >= 0 ? m_rightsModule : m_module,
                                                   inserting ? data::Operation::Add : data::Operation::Edit);
}

// ---- virtual operations ----------------------------------------------------------------------

void TFormTemplate::LoadDefaultValues()
{
    // Reads from the same file that default-values mode writes.
    readValuesFrom(QStringLiteral("defaults.ini"));
}

void TFormTemplate::ValidateRecord(bool& ok)
{
    // The base card accepts every record.
    ok = true;
}

void TFormTemplate::CheckDetailChanges()
{
    if (!dane())
        return;
    // A detail grid whose data set changed after the record was entered (m_entryTime) marks the
    // card changed. The flag is never cleared here.
    for (controls::TDBAdvGrid* g : detailGrids())
        if (g->dataSet() && dane()->changedSince(g->dataSet(), m_entryTime))
            m_detailChanged = true;
}

void TFormTemplate::ResetFields()
{
    if (m_dataSet && m_dataSet->isActive()) {
        if (!m_dataSet->isEditing())
            m_dataSet->edit();
        // Field 0 is kept, and read-only fields are left as they are; every other data field is
        // cleared to null.
        for (int i = 1; i < m_dataSet->fieldCount(); ++i) {
            Field* f = m_dataSet->field(i);
            if (f->isDataField() && !f->isReadOnly())
                f->clear();
        }
    }
    // Search-mode date edits keep their value outside the fields, so they are emptied separately.
    for (controls::TTesselDBDateEdit* d : dateEdits())
        if (!d->boundMode())
            d->setExtDate(QString());
}

void TFormTemplate::EnterNewRecord()
{
    const QString id =
        m_dataSet && m_dataSet->isActive() && m_dataSet->fieldCount() > 0 ? m_dataSet->field(0)->asString() : QString();
    ProgramLog::add(
        QStringLiteral("EnterNewRecord (State=%1, %2)")
            .arg(m_dataSet ? int(m_dataSet->state()) : 0)
            .arg(QStringLiteral("CurrentDataSet=%1, Id=%2").arg(m_dataSet ? m_dataSet->name() : QString(), id)));
    // The entry time is what CheckDetailChanges compares detail changes against.
    m_entryTime = Clock::now();
    emit cardEntered();
}

bool TFormTemplate::FieldChanged(const QString& fieldName) const
{
    if (!m_dataSet || !m_dataSet->isActive())
        return false;
    const int i = m_dataSet->fieldIndex(fieldName);
    // An unknown field, or one with no snapshot entry, counts as unchanged.
    if (i < 0 || i >= m_snapshot.size())
        return false;
    const Field* f = m_dataSet->field(i);
    return !sameValue(f->value(), m_snapshot.at(i), f->type());
}

bool TFormTemplate::IsModified()
{
    // Detail writes count before any field is compared.
    if (m_detailChanged)
        return true;
    if (!m_dataSet || !m_dataSet->isActive())
        return false;
    for (int i = 0; i < m_dataSet->fieldCount() && i < m_snapshot.size(); ++i) {
        const Field* f = m_dataSet->field(i);
        // Fields that are not data fields never make the card modified.
        if (f->isDataField() && !sameValue(f->value(), m_snapshot.at(i), f->type()))
            return true;
    }
    return false;
}

void TFormTemplate::BeforeSave() {}

bool TFormTemplate::BuildFilterCondition(data::SqlCondition& where)
{
    data::SqlCondition out;
    if (m_dataSet && m_dataSet->isActive()) {
        QStringList memos;
        // Each non-blank memo gets its own warning, since it is left out of the filter.
        out = recordCondition(*m_dataSet, &memos);
        for (const QString& m : memos)
            Msg::warning(MemoFilterText.arg(m));
    }
    // The date edits give conditions of digits they parsed themselves (no typed text).
    QString dates;
    // A date edit that refuses its text shows the error and takes focus; false keeps the card
    // open.
    for (controls::TTesselDBDateEdit* d : dateEdits()) {
        try {
            dates += d->sqlCondition().replace(QLatin1Char('"'), QLatin1Char('\''));
        } catch (const std::exception& e) {
            Msg::error(errorText(e));
            d->setFocus();
            return false;
        }
    }
    // Each date condition starts with " and ". Removing the first one joins them: " and X and Y"
    // becomes "X and Y". They are appended as text, without bound values.
    dates = stripLeadingAnd(dates);
    if (!dates.isEmpty()) {
        if (!out.isEmpty())
            out.append(QStringLiteral(" and "));
        out.append(dates);
    }
    // The audit bounds from the time-period dialog come last.
    const data::SqlCondition period = timePeriodCondition(m_period);
    if (!period.isEmpty()) {
        if (!out.isEmpty())
            out.append(QStringLiteral(" and "));
        out.append(period);
    }
    where = out;
    return true;
}

void TFormTemplate::ModeChanged(int newMode)
{
    const bool special = newMode == FilterMode || newMode == DefaultValuesMode;
    if (special) {
        // Switching from one special mode to another first shows the widgets the earlier mode hid,
        // so they are not recorded twice.
        if (m_mode == FilterMode || m_mode == DefaultValuesMode)
            restoreForMode();
        if (m_dataSet && dane()) {
            // The data set is reopened on id 0 and a blank record inserted to serve as the form.
            // ResetFields then clears every writable field.
            m_dataSet->close();
            dane()->locateAndOpenRecord(m_dataSet, 0);
            m_dataSet->insert();
            ResetFields();
        }
        hideForMode();
        // Shows the alert for the mode being entered.
        showAlert(newMode == FilterMode ? FilterAlert : DefaultsAlert);
    } else if (newMode == Normal) {
        restoreForMode();
        // Returning to Normal shows the hidden widgets and drops the special record without
        // posting it.
        if (m_dataSet && (m_mode == FilterMode || m_mode == DefaultValuesMode)) {
            if (m_dataSet->isEditing())
                m_dataSet->cancel();
            m_dataSet->close();
        }
    }
}

void TFormTemplate::hideForMode()
{
    for (int i = 0; i < ui->Zakladki->count(); ++i) {
        QWidget* page = ui->Zakladki->widget(i);
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Widgets already hidden are skipped, so restoreForMode does not show widgets that
            // other code hid.
            if (w->isHidden())
                continue;
            // Data buttons, widgets named from "Foto", and widgets with the hideInSpecialModes
            // property are hidden.
            if (isDataButton(w) || w->objectName().startsWith(QLatin1String("Foto")) ||
                w->property("hideInSpecialModes").toBool()) {
                w->hide();
                m_hiddenByMode << w;
            }
        }
    }
}

void TFormTemplate::restoreForMode()
{
    // QPointer skips widgets deleted in the meantime.
    for (const QPointer<QWidget>& w : std::as_const(m_hiddenByMode))
        if (w)
            w->show();
    m_hiddenByMode.clear();
}

void TFormTemplate::UpdateNavigation()
{
    QAction* prior = action(QStringLiteral("ActPrior"));
    QAction* next = action(QStringLiteral("ActNext"));
    const bool inserting = !m_dataSet || m_dataSet->state() == DataSetState::Insert;
    const qint64 id =
        m_dataSet && m_dataSet->isActive() && m_dataSet->fieldCount() > 0 ? m_dataSet->field(0)->asInteger() : 0;
    // There is no navigation for a record being inserted, a record with id 0, or a master that is
    // closed or empty.
    if (inserting || id == 0 || !m_master || !m_master->isActive() || m_master->isEmpty()) {
        prior->setEnabled(false);
        next->setEnabled(false);
        return;
    }
    // recNo counts from 1. Prior needs a row above; Next needs a row below or more rows still to
    // fetch.
    prior->setEnabled(m_master->recNo() > 1);
    next->setEnabled(m_master->recNo() < m_master->recordCount() || m_master->hasMoreRows());
}

void TFormTemplate::UpdateCaption()
{
    // Each special mode has a fixed card text. In Normal mode the text comes from field 0: an id
    // of 0 or less means a new card.
    if (m_mode == FilterMode)
        m_cardText = FilterCardText;
    else if (m_mode == DefaultValuesMode)
        m_cardText = DefaultsCardText;
    else if (m_dataSet && m_dataSet->isActive() && m_dataSet->fieldCount() > 0) {
        const qint64 id = m_dataSet->field(0)->asInteger();
        m_cardText = id <= 0 ? NewCardText : CardNumberText.arg(id);
    }
    QString caption = m_baseCaption;
    if (m_mode == FilterMode)
        caption += QLatin1Char(' ') + FilterCaption;
    else if (m_mode == DefaultValuesMode)
        caption += QLatin1Char(' ') + DefaultsCaption;
    else if (m_readOnlyView)
        caption += QLatin1Char(' ') + ReadOnlyCaption;
    else if (!m_subject.isEmpty() || !m_cardText.isEmpty()) {
        // For example, base "B", subject "S" and card text "T" give "B :: S, T"; without a
        // subject, "B :: T".
        caption += QStringLiteral(" :: ") + m_subject;
        if (!m_subject.isEmpty())
            caption += QStringLiteral(", ");
        caption += m_cardText;
    }
    setWindowTitle(caption);
}

void TFormTemplate::ApplyStyle()
{
    // Hides the top line unless the window's fourth colour scheme is in use.
    bool fourth = false;
    if (m_context.window)
        fourth = int(m_context.window->colourScheme()) == 3;
    ui->LiniaGorna->setVisible(fourth);
}

void TFormTemplate::SetReadOnlyView()
{
    for (int i = 0; i < ui->Zakladki->count(); ++i) {
        QWidget* page = ui->Zakladki->widget(i);
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Bound controls become read-only and data buttons are disabled; other widgets stay as
            // they are.
            if (controls::fieldLinkOf(w))
                controls::setControlReadOnly(w, true);
            else if (isDataButton(w))
                w->setEnabled(false);
        }
    }
    // Every action except Info and Help is disabled, Prior and Next included.
    for (QAction* a : std::as_const(m_actions))
        if (a->objectName() != QLatin1String("ActInfo") && a->objectName() != QLatin1String("ActHelp"))
            a->setEnabled(false);
    // From now on OK closes without saving, and Cancel asks nothing.
    m_readOnlyView = true;
    UpdateCaption();
}

// ---- snapshot --------------------------------------------------------------------------------

void TFormTemplate::takeSnapshot()
{
    m_snapshot.clear();
    // An inactive data set leaves the snapshot empty, so only detail writes can make the card
    // modified.
    if (m_dataSet && m_dataSet->isActive())
        m_snapshot = m_dataSet->fieldValues();
}

// ---- actions ---------------------------------------------------------------------------------

void TFormTemplate::ActPrintExecute()
{
    // Printing is handed to the main window's print action.
    if (m_context.window)
        m_context.window->runAction(QStringLiteral("ActDrukuj"));
    else
        Msg::information(shell::NotAvailableText);
}

void TFormTemplate::ActInfoExecute()
{
    if (!m_dataSet || !m_dataSet->isActive()) {
        Msg::information(NoInfoText);
        return;
    }
    // The box appears only when all four audit fields exist.
    for (const QString& f : kAuditFields)
        if (!m_dataSet->findField(f)) {
            Msg::information(NoInfoText);
            return;
        }
    // A null id, or a name that cannot be read, shows as empty text.
    auto user = [this](const QString& field) {
        const Field* f = m_dataSet->findField(field);
        if (f->isNull() || !dane())
            return QString();
        try {
            return dane()->userName(f->asInteger());
        } catch (const std::exception&) {
            return QString();
        }
    };
    auto when = [this](const QString& field) {
        const Field* f = m_dataSet->findField(field);
        return f->isNull() ? QString() : f->asDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    };
    Msg::information(InfoText.arg(user(QStringLiteral("KtoUtworzyl")), when(QStringLiteral("DataUtworzenia")),
                                  user(QStringLiteral("KtoZmodyfikowal")), when(QStringLiteral("DataModyfikacji"))));
}

void TFormTemplate::ActHelpExecute()
{
    // The helpKeyword property wins over the default topic, "Ed" plus the module's table; the
    // special modes override both.
    QString topic = property("helpKeyword").toString();
    if (topic.isEmpty() && dane())
        topic = QStringLiteral("Ed") + dane()->moduleTable(m_module);
    if (m_mode == FilterMode)
        topic = QStringLiteral("Filtrowanie");
    else if (m_mode == DefaultValuesMode)
        topic = QStringLiteral("WartosciDomyslne");
    if (m_context.window)
        m_context.window->showHelp(topic);
}

void TFormTemplate::ActResetExecute()
{
    ResetFields();
    // Reset also clears the audit bounds.
    m_period = TimePeriodFilter{};
}

void TFormTemplate::ActTimePeriodFilterExecute()
{
    // The filter needs all four audit fields in an open data set.
    bool audited = m_dataSet && m_dataSet->isActive();
    for (const QString& f : kAuditFields)
        audited = audited && m_dataSet->findField(f);
    // In default-values mode this only says whether the table is audited.
    if (m_mode == DefaultValuesMode) {
        Msg::information(audited ? AuditText : NoAuditText);
        return;
    }
    if (m_mode != FilterMode)
        return;
    if (!audited) {
        Msg::information(NoAuditText);
        return;
    }
    TTimePeriodDialog dialog(dane(), this);
    dialog.setFilter(m_period);
    // Cancelling the dialog keeps the earlier bounds.
    if (dialog.exec() == QDialog::Accepted)
        m_period = dialog.filter();
}

void TFormTemplate::ActNextTabExecute()
{
    const int n = ui->Zakladki->count();
    // Wraps around, skipping hidden and disabled tabs. For example, with four tabs, current index
    // 3 and tab 0 hidden, it goes to 1. With one tab nothing happens.
    for (int step = 1; step < n; ++step) {
        const int i = (ui->Zakladki->currentIndex() + step) % n;
        if (ui->Zakladki->isTabVisible(i) && ui->Zakladki->isTabEnabled(i)) {
            ui->Zakladki->setCurrentIndex(i);
            return;
        }
    }
}

void TFormTemplate::ActPrevTabExecute()
{
    const int n = ui->Zakladki->count();
    for (int step = 1; step < n; ++step) {
        // Adding n keeps the index non-negative before the modulo: at index 0 of 4 tabs, step 1
        // gives 3.
        const int i = (ui->Zakladki->currentIndex() - step + n) % n;
        if (ui->Zakladki->isTabVisible(i) && ui->Zakladki->isTabEnabled(i)) {
            ui->Zakladki->setCurrentIndex(i);
            return;
        }
    }
}

void TFormTemplate::ActEditCutExecute()
{
    // Works only in a focused line edit or plain-text edit; any other control is left alone.
    if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        e->cut();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()))
        m->cut();
}

void TFormTemplate::ActEditCopyExecute()
{
    if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        e->copy();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()))
        m->copy();
}

void TFormTemplate::ActEditPasteExecute()
{
    if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        e->paste();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()))
        m->paste();
}

// ---- blocking --------------------------------------------------------------------------------

QWidget* TFormTemplate::blockableControl(QWidget* w) const
{
    // Walks up from the focused widget to the first data control of the listed kinds. A disabled
    // one gives nullptr, and the walk stops at the dialog.
    for (; w && w != this; w = w->parentWidget()) {
        if (qobject_cast<controls::TDBEdit*>(w) || qobject_cast<controls::TDBMemo*>(w) ||
            qobject_cast<controls::TDBCheckBox*>(w) || qobject_cast<controls::TDBComboPosition*>(w) ||
            qobject_cast<controls::TDBLookupCombo*>(w) || qobject_cast<controls::TTesselDBDateEdit*>(w))
            return w->isEnabled() ? w : nullptr;
    }
    return nullptr;
}

void TFormTemplate::setBlockedLook(QWidget* w, bool blocked)
{
    // Unblocking restores the default palette and puts the control back in the tab order.
    if (!blocked) {
        w->setPalette(QPalette());
        w->setFocusPolicy(Qt::StrongFocus);
        return;
    }
    // A blocked check box gets greyed text; other controls get the button colour as background.
    // ClickFocus takes the control out of the Tab order but leaves it usable by mouse.
    QPalette p = w->palette();
    if (qobject_cast<QCheckBox*>(w))
        p.setColor(QPalette::WindowText, p.color(QPalette::Disabled, QPalette::WindowText));
    else
        p.setColor(QPalette::Base, p.color(QPalette::Button));
    w->setPalette(p);
    w->setFocusPolicy(Qt::ClickFocus);
}

void TFormTemplate::ActBlockControlExecute()
{
    QWidget* w = blockableControl(QApplication::focusWidget());
    // The object name is the key in blocked.ini, so unnamed controls cannot be blocked.
    if (!w || w->objectName().isEmpty())
        return;
    // Toggles the block: a control the Tab key can reach becomes blocked, and a blocked one is
    // freed.
    const bool block = bool(w->focusPolicy() & Qt::TabFocus);
    setBlockedLook(w, block);
    if (block) {
        if (!m_blocked.contains(w->objectName()))
            m_blocked << w->objectName();
    } else {
        m_blocked.removeAll(w->objectName());
    }
    // Kept sorted so that the saved section is in a stable order.
    m_blocked.sort();
}

void TFormTemplate::loadBlocked()
{
    // Blocks from an earlier opening are undone before the file is read again.
    for (const QString& name : std::as_const(m_blocked))
        if (auto* w = findChild<QWidget*>(name))
            setBlockedLook(w, false);
    m_blocked.clear();
    if (!m_dataSet)
        return;
    const IniFile ini(commonFile(QStringLiteral("blocked.ini")));
    // The section is the data set's name. Only keys whose value is "blocked", in any case, count;
    // unknown or non-blockable names are skipped.
    for (const QString& key : ini.keys(m_dataSet->name())) {
        if (ini.value(m_dataSet->name(), key).trimmed().compare(QLatin1String("blocked"), Qt::CaseInsensitive) != 0)
            continue;
        auto* w = findChild<QWidget*>(key);
        if (!w || !blockableControl(w))
            continue;
        setBlockedLook(w, true);
        m_blocked << key;
    }
    m_blocked.sort();
}

void TFormTemplate::saveBlocked()
{
    if (!m_dataSet)
        return;
    const QString path = commonFile(QStringLiteral("blocked.ini"));
    IniFile ini(path);
    const QStringList before = ini.keys(m_dataSet->name());
    // The file is not touched when nothing was or is blocked.
    if (before.isEmpty() && m_blocked.isEmpty())
        return;
    // The section is rewritten from scratch, so controls that were unblocked disappear from it.
    ini.removeSection(m_dataSet->name());
    for (const QString& name : std::as_const(m_blocked))
        ini.setValue(m_dataSet->name(), name, QStringLiteral("blocked"));
    ini.save(path);
}

// ---- value files (defaults, last filter) -----------------------------------------------------

void TFormTemplate::writeValuesTo(const QString& file)
{
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    const QString path = commonFile(file);
    IniFile ini(path);
    const QString plain = m_dataSet->name();
    const QString b64 = plain + QStringLiteral(" B64");
    // The plain section of older files would take precedence over what is written now.
    ini.removeSection(plain);
    ini.removeSection(b64);
    // Values are stored as Base64 of Windows-1250 or UTF-8 bytes, under the "<name> B64" section.
    auto put = [&](const QString& key, const QString& text) {
        ini.setValue(b64, key, QString::fromLatin1(encodeForFile(text).toBase64()));
    };
    for (int i = 1; i < m_dataSet->fieldCount(); ++i) {
        const Field* f = m_dataSet->field(i);
        // Starts at field 1 and skips nulls, the Id and audit fields and blobs; empty text is
        // skipped too.
        if (!f->isDataField() || f->isNull() || isAuditOrId(f->name()) || f->type() == FieldType::Blob)
            continue;
        const QString text = storedText(*f);
        if (!text.isEmpty())
            put(f->name(), text);
    }
    // Search-mode date edits hold their own value, so it is written under their field name. A
    // blank value, or one that cannot be read, is not written.
    for (controls::TTesselDBDateEdit* d : dateEdits()) {
        if (d->boundMode() || d->dataField().isEmpty())
            continue;
        try {
            const QString stored = d->extDate();
            if (!PartialDate::isBlank(stored))
                put(d->dataField(), stored);
        } catch (const std::exception&) {
        }
    }
    ini.save(path);
}

void TFormTemplate::readValuesFrom(const QString& file)
{
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    const IniFile ini(commonFile(file));
    const QString plain = m_dataSet->name();
    const QString b64 = plain + QStringLiteral(" B64");
    // A plain section, which older files hold, is read as is and takes precedence over the Base64
    // one.
    const bool usePlain = ini.hasSection(plain);
    const QString section = usePlain ? plain : b64;
    const QStringList keys = ini.keys(section);
    if (keys.isEmpty())
        return;
    // Search date edits are found by lower-cased field name, so keys match them regardless of
    // case.
    QHash<QString, controls::TTesselDBDateEdit*> searchDates;
    for (controls::TTesselDBDateEdit* d : dateEdits())
        if (!d->boundMode())
            searchDates.insert(d->dataField().toLower(), d);
    for (const QString& key : keys) {
        if (isAuditOrId(key))
            continue;
        const QString raw = ini.value(section, key);
        // A Base64 value is decoded as UTF-8, or as Windows-1250 when it is not valid UTF-8.
        const QString text = usePlain ? raw : decodeFromFile(QByteArray::fromBase64(raw.trimmed().toLatin1()));
        try {
            if (auto* d = searchDates.value(key.toLower())) {
                d->setExtDate(text);
                continue;
            }
            Field* f = m_dataSet->findField(key);
            if (!f || !f->isDataField() || f->isReadOnly())
                continue;
            // The record is put into edit state before the first value is written.
            if (!m_dataSet->isEditing())
                m_dataSet->edit();
            restoreText(*f, text);
        } catch (const std::exception& e) {
            // A value that cannot be restored is logged and skipped; the other keys still load.
            ProgramLog::add(QStringLiteral("Pominięto wartość %1 z pliku %2: %3").arg(key, file, errorText(e)));
        }
    }
}

QString TFormTemplate::commonFile(const QString& name)
{
    return Paths::commonDir() + name;
}

// ---- detail-grid layouts ---------------------------------------------------------------------

QString TFormTemplate::versionedLayoutPath() const
{
    const QStringList parts = QApplication::applicationVersion().split(QLatin1Char('.'));
    auto part = [&](int i) { return i < parts.size() ? parts.at(i).toInt() : 0; };
    // Pads the minor and patch parts to two digits: version "3.4.12" gives "3 412", then "30412",
    // and the file "30412_" plus the layout name. Missing parts count as 0.
    QString prefix = QString::asprintf("%d%2d%2d", part(0), part(1), part(2));
    prefix.replace(QLatin1Char(' '), QLatin1Char('0'));
    return commonFile(prefix + QLatin1Char('_') + m_detailLayoutFile);
}

void TFormTemplate::loadDetailLayouts()
{
    if (m_detailLayoutFile.isEmpty())
        return;
    const QString path = versionedLayoutPath();
    // Without a file for this version, the grids keep their built-in layout.
    if (!QFileInfo::exists(path))
        return;
    const IniFile ini(path);
    for (controls::TDBAdvGrid* g : detailGrids()) {
        QString section = g->objectName();
        // The section drops a leading "siatka": "siatkaAdresy" becomes "Adresy".
        if (section.startsWith(QLatin1String("siatka"), Qt::CaseInsensitive))
            section = section.mid(6);
        g->readLayout(ini, section);
        // Outside design mode the ID and AKTUALNE columns are always hidden, whatever the file
        // says.
        if (m_mode != DesignMode) {
            g->setFieldHidden(QStringLiteral("ID"), true);
            g->setFieldHidden(QStringLiteral("AKTUALNE"), true);
        }
    }
}

void TFormTemplate::saveDetailLayouts()
{
    if (m_detailLayoutFile.isEmpty())
        return;
    const QString path = versionedLayoutPath();
    IniFile ini(path);
    for (controls::TDBAdvGrid* g : detailGrids()) {
        QString section = g->objectName();
        if (section.startsWith(QLatin1String("siatka"), Qt::CaseInsensitive))
            section = section.mid(6);
        g->writeLayout(ini, section);
    }
    ini.save(path);
}

// ---- services --------------------------------------------------------------------------------

bool TFormTemplate::copySurname(const QString& source, const QString& target, bool overwrite, bool onlyInserting,
                                int gender)
{
    // A missing field or a type mismatch throws, since the card asked for fields it does not have.
    if (!m_dataSet)
        throw data::DataSetError(MissingFieldText);
    Field* from = m_dataSet->findField(source);
    Field* to = m_dataSet->findField(target);
    if (!from || !to)
        throw data::DataSetError(MissingFieldText);
    if (from->type() != to->type())
        throw data::DataSetError(WrongTypesText);
    // Copies only while the record is being edited in Normal mode, and only into a writable field.
    if (!m_dataSet->isEditing() || to->isReadOnly() || m_mode != Normal)
        return false;
    if (onlyInserting && m_dataSet->state() != DataSetState::Insert)
        return false;
    // Without overwrite, a target that already holds text is kept.
    if (!overwrite && !to->asString().trimmed().isEmpty())
        return false;
    QString text = from->asString();
    // Only names longer than three characters change. Gender 1 turns the final "a" of -ska, -cka
    // and -dzka into "i", so "Kowalska" becomes "Kowalski"; gender 0 turns the final "i" of -ski,
    // -cki and -dzki into "a".
    if (text.size() > 3) {
        if (gender == 1 && (text.endsWith(QLatin1String("dzka")) || text.endsWith(QLatin1String("ska")) ||
                            text.endsWith(QLatin1String("cka"))))
            text = text.left(text.size() - 1) + QLatin1Char('i');
        else if (gender == 0 && (text.endsWith(QLatin1String("dzki")) || text.endsWith(QLatin1String("ski")) ||
                                 text.endsWith(QLatin1String("cki"))))
            text = text.left(text.size() - 1) + QLatin1Char('a');
    }
    to->setAsString(text);
    return true;
}

namespace {

// -1, 0, 1 for two shown dates "dd/mm/yyyy", comparing only parts both give.
int compareShown(const QString& a, const QString& b)
{
    // A part that is not a number, such as "__", reads as -1 and is left out of the comparison.
    auto part = [](const QString& s, int from, int len) {
        bool ok = false;
        const int v = s.mid(from, len).toInt(&ok);
        return ok ? v : -1;
    };
    // Compares year, then month, then day. For example, "__/03/1950" against "15/02/1950": the
    // years are equal and month 3 > 2, so the result is 1; the day is never compared.
    const int pos[3][2] = {{6, 4}, {3, 2}, {0, 2}};
    for (const auto& p : pos) {
        const int x = part(a, p[0], p[1]);
        const int y = part(b, p[0], p[1]);
        if (x < 0 || y < 0)
            continue;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

bool TFormTemplate::checkDateOrder(const QString& firstField, const QString& secondField)
{
    if (!m_dataSet)
        return true;
    const Field* a = m_dataSet->findField(firstField);
    const Field* b = m_dataSet->findField(secondField);
    if (!a || !b)
        throw data::DataSetError(MissingFieldText);
    // Only checked when one of the two fields changed since the record was entered.
    if (!FieldChanged(firstField) && !FieldChanged(secondField))
        return true;
    // Real date fields are laid out like a partial date's shown form, so both kinds compare alike.
    auto shown = [](const Field* f) {
        if (f->type() == FieldType::Date || f->type() == FieldType::DateTime)
            return f->isNull() ? QString() : f->asDate().toString(QStringLiteral("dd/MM/yyyy"));
        return PartialDate::toShown(f->asString());
    };
    // Equal dates, or dates with no known part in common, count as in order. Otherwise the user
    // may keep them with Yes.
    if (compareShown(shown(a), shown(b)) <= 0)
        return true;
    return Msg::ask(DatesQuestion.arg(shown(a), a->displayLabel(), shown(b), b->displayLabel()), Msg::Yes | Msg::No,
                    Msg::Kind::Warning) == Msg::Yes;
}

bool TFormTemplate::checkDateOrder(controls::TTesselDBDateEdit* first, controls::TTesselDBDateEdit* second)
{
    // Both dates take their earliest day, and a missing year is the current year. For example,
    // "1950" and "195003" become 1950-01-01 and 1950-03-01.
    const QDate a = PartialDate::toDate(first->extDate());
    const QDate b = PartialDate::toDate(second->extDate());
    // An unreadable or empty date, or a second date not before the first, passes without a
    // question.
    if (!a.isValid() || !b.isValid() || !(b < a))
        return true;
    return Msg::ask(DatesQuestion.arg(first->text(), first->dataField(), second->text(), second->dataField()),
                    Msg::Yes | Msg::No, Msg::Kind::Warning) == Msg::Yes;
}

bool TFormTemplate::dayDistance(const QString& firstField, const QString& secondField, int days)
{
    const Field* a = m_dataSet ? m_dataSet->findField(firstField) : nullptr;
    const Field* b = m_dataSet ? m_dataSet->findField(secondField) : nullptr;
    if (!a || !b)
        throw data::DataSetError(MissingFieldText);
    auto date = [](const Field* f, PartialDate::Bound bound) {
        if (f->type() == FieldType::Date || f->type() == FieldType::DateTime)
            return f->asDate();
        return PartialDate::isBlank(f->asString()) ? QDate() : PartialDate::toDate(f->asString(), bound);
    };
    // The first date takes its earliest day and the second its latest, the widest span. For
    // example, "1950" and "1950" become 1 January and 31 December, so a distance of 30 days
    // passes.
    const QDate x = date(a, PartialDate::Bound::Earliest);
    const QDate y = date(b, PartialDate::Bound::Latest);
    if (!x.isValid() || !y.isValid())
        return true;
    // True when the second date is at least `days` days after the first; a missing date also
    // passes.
    return !(y.addDays(-days) < x);
}

bool TFormTemplate::deleteDetailRow(controls::TDBAdvGrid* grid, qint64 parentId, qint64 rowId, const QString& table,
                                    const QString& label, const QStringList& alsoDeleted)
{
    // The table name is placed in the SQL text, so only a plain identifier is accepted. The row id
    // is bound.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!grid || !dane() || rowId <= 0 || !identifier.match(table).hasMatch())
        return false;
    QStringList lines;
    // recNo counts from 1, so subtracting 1 gives the grid's row index.
    const int row = grid->dataSet() ? grid->dataSet()->recNo() - 1 : -1;
    const QList<controls::DetailColumn> cols = grid->columns();
    // The question lists each visible, titled column of the current row, followed by the extra
    // lines the caller gives.
    for (int c = 0; c < cols.size(); ++c)
        if (!grid->isColumnHidden(c) && !cols.at(c).header.isEmpty())
            lines << cols.at(c).header + QStringLiteral(": ") + grid->cellText(row, c);
    lines << alsoDeleted;
    // Only Yes deletes; No and Cancel both leave the row.
    if (Msg::ask(DeleteDetailQuestion.arg(lines.join(QLatin1Char('\r'))), Msg::Yes | Msg::No | Msg::Cancel,
                 Msg::Kind::Warning) != Msg::Yes)
        return false;
    const data::sql::Statement st{QStringLiteral("DELETE FROM %1 WHERE Id=?").arg(table),
                                  {data::sql::Value{rowId, data::sql::ValueKind::Integer}}};
    ProgramLog::add(QStringLiteral("SQL: ") + st.logText());
    dane()->execute(st, data::TDane::TransactionKind::Transaction);
    // The grid's data set is reopened with the parent id as its "Ind" parameter, so the list shows
    // the rows that remain.
    if (DataSet* ds = grid->dataSet()) {
        ds->close();
        ds->setParam(QStringLiteral("Ind"), parentId);
        ds->open();
    }
    // The deletion is recorded so that the main card's OK commits it or its Cancel rolls it back.
    noteWrite(label.isEmpty() ? table : label, Write::Deleted);
    return true;
}

QString TFormTemplate::webAddress(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QString a = address.trimmed();
    if (a.isEmpty() || scheme.match(a).hasMatch())
        return a;
    return QStringLiteral("http://") + a;
}

void TFormTemplate::openWebAddress(const QString& address)
{
    if (address.trimmed().isEmpty()) {
        Msg::information(NoWwwText);
        return;
    }
    const QUrl url(webAddress(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only http or https addresses with a host are opened; anything else is reported as invalid.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        Msg::error(QStringLiteral("Nieprawidłowy adres www: %1").arg(address));
        return;
    }
    if (m_context.window)
        m_context.window->openExternal(url, QStringLiteral("stronę internetową"));
}

void TFormTemplate::composeEmail(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty()) {
        Msg::information(NoEmailText);
        return;
    }
    QUrl url;
    // The address becomes the path of a mailto URL. The card is then raised again over the window
    // the mail program may have opened.
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(a);
    if (m_context.window)
        m_context.window->openExternal(url, QStringLiteral("wiadomość e-mail"));
    raise();
    activateWindow();
}

void TFormTemplate::openLinkedRecord(const QString& fieldName)
{
    const Field* f = m_dataSet ? m_dataSet->findField(fieldName) : nullptr;
    if (!f)
        return;
    const qint64 id = f->asInteger();
    // An id below 1 means there is no linked record to open.
    if (id < 1) {
        Msg::information(NoLinkedCardText);
        return;
    }
    if (m_context.window)
        m_context.window->openLinkedCard(f->lookupResultField(), id);
}

QString TFormTemplate::postalLine(const QString& townField, const QString& codeField, const QString& postField) const
{
    if (!m_dataSet || !dane())
        return {};
    auto idOf = [this](const QString& name) {
        const Field* f = m_dataSet->findField(name);
        return f && !f->isNull() ? f->asInteger() : -1;
    };
    data::LookupService& lookup = dane()->lookup();
    const qint64 code = idOf(codeField);
    // The post-office place is preferred, and the town is used when it is missing.
    qint64 place = idOf(postField);
    if (place <= 0)
        place = idOf(townField);
    const QString codeText = code > 0 ? lookup.textOfId(QStringLiteral("KodyPocztowe"), code).trimmed() : QString();
    const QString placeText = place > 0 ? lookup.textOfId(QStringLiteral("Miejscowosci"), place).trimmed() : QString();
    // With no postal code the line is the place alone; otherwise the code, a space and the place.
    return codeText.isEmpty() ? placeText : codeText + QLatin1Char(' ') + placeText;
}

void TFormTemplate::setFieldText(const QString& fieldName, const QString& text)
{
    Field* f = m_dataSet ? m_dataSet->findField(fieldName) : nullptr;
    // Equal text leaves the record alone, so no edit is started.
    if (!f || f->asString() == text)
        return;
    if (!m_dataSet->isEditing())
        m_dataSet->edit();
    // Empty text clears the field to null rather than storing "".
    if (text.isEmpty())
        f->clear();
    else
        f->setAsString(text);
}

// ---- controls --------------------------------------------------------------------------------

QList<controls::TTesselDBDateEdit*> TFormTemplate::dateEdits() const
{
    QList<controls::TTesselDBDateEdit*> out;
    // Includes only date edits that name a field and are bound to this card's data set or to none.
    for (controls::TTesselDBDateEdit* d : findChildren<controls::TTesselDBDateEdit*>())
        if (!d->dataField().isEmpty() && (!d->dataSource() || d->dataSource() == m_dataSet))
            out << d;
    return out;
}

QList<controls::TDBAdvGrid*> TFormTemplate::detailGrids() const
{
    // Only grids inside the tabs count.
    return ui->Zakladki->findChildren<controls::TDBAdvGrid*>();
}

QList<QWidget*> TFormTemplate::dataControls() const
{
    QList<QWidget*> out;
    // TDBText and TDBImage only display values, so they are not offered focus.
    for (QWidget* w : ui->Zakladki->findChildren<QWidget*>())
        if (controls::fieldLinkOf(w) && !qobject_cast<controls::TDBText*>(w) && !qobject_cast<controls::TDBImage*>(w))
            out << w;
    return out;
}

void TFormTemplate::linkLabels()
{
    m_labels.clear();
    for (int i = 0; i < ui->Zakladki->count(); ++i) {
        QWidget* page = ui->Zakladki->widget(i);
        const QList<QLabel*> labels = page->findChildren<QLabel*>();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            // Each bound control takes the first label that has no buddy and is not a data
            // display. The label's left edge must be within 8 px of the control's, and its top 8
            // to 24 px above. For example, a control at (100, 50) and a label at (104, 30) give dx
            // 4 and dy 20, so they are linked.
            if (qobject_cast<QLabel*>(w) || !controls::fieldLinkOf(w))
                continue;
            const QPoint pos = w->mapTo(page, QPoint(0, 0));
            for (QLabel* l : labels) {
                if (l->buddy() || qobject_cast<controls::TDBText*>(l) || qobject_cast<controls::TDBImage*>(l))
                    continue;
                const QPoint lp = l->mapTo(page, QPoint(0, 0));
                const int dy = pos.y() - lp.y();
                if (std::abs(lp.x() - pos.x()) <= 8 && dy >= 8 && dy <= 24) {
                    m_labels.insert(w, l);
                    break;
                }
            }
        }
    }
}

QLabel* TFormTemplate::labelOf(QWidget* w) const
{
    return m_labels.value(w);
}

void TFormTemplate::ActiveControlTimerTimer()
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* control = focus;
    // Climbs from the focused widget to the bound control it belongs to; reaching the dialog means
    // there is none.
    while (control && control != this && !controls::fieldLinkOf(control))
        control = control->parentWidget();
    if (control == this)
        control = nullptr;
    if (control != m_lastFocus) {
        if (m_lastFocus) {
            // The previous label goes back to normal. A check box without a label was highlighted
            // itself and is reset too, unless it is blocked, so that its blocked look stays.
            if (QLabel* l = labelOf(m_lastFocus))
                l->setPalette(QPalette());
            else if (qobject_cast<QCheckBox*>(m_lastFocus.data()) && !m_blocked.contains(m_lastFocus->objectName()))
                m_lastFocus->setPalette(QPalette());
        }
        if (control) {
            // A check box with no label is highlighted itself.
            QWidget* shown = labelOf(control);
            if (!shown && qobject_cast<QCheckBox*>(control))
                shown = control;
            if (shown) {
                QPalette p = shown->palette();
                p.setColor(QPalette::WindowText, p.color(QPalette::Highlight));
                shown->setPalette(p);
            }
        }
        m_lastFocus = control;
    }
    // While a Normal card is not in edit state, the Cancel text turns red on every other tick, a
    // 500 ms blink.
    if (m_mode == Normal && m_dataSet && !m_dataSet->isEditing()) {
        m_cancelBlink = !m_cancelBlink;
        QPalette p;
        if (m_cancelBlink)
            p.setColor(QPalette::ButtonText, Qt::red);
        ui->BtnCancel->setPalette(p);
    } else if (m_cancelBlink) {
        // Leaving that state stops the blink with Cancel in its normal colour.
        m_cancelBlink = false;
        ui->BtnCancel->setPalette(QPalette());
    }
}

void TFormTemplate::showAlert(const QString& text)
{
    m_alert->setText(text);
    m_alert->show();
    // Restarting the timer gives each new alert its full 5 s.
    m_alertTimer->start();
}

} // namespace valdrin::editors
