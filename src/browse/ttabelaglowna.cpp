/*
 * The common browse panel: a grid over the client query of a TDane instance, with a view combo,
 * sort and filter buttons, a quick-find box and a context menu. FormShow connects the panel to
 * TDane, loads the column layout, requeries for the current view and starts a timer that fetches
 * further packets until none remain. FormHide stops the timer, saves a changed layout, closes the
 * queries and drops the connections, so the two calls are expected to alternate. Filtering runs
 * through the module editor in filter mode or through the advanced filter editor, and the stored
 * condition is combined with the view condition on requery. Record commands use the module editor
 * taken from an EditorRegistry.
 */
#include "browse/ttabelaglowna.h"

#include "browse/browsegrid.h"
#include "browse/quickfind.h"
#include "browse/tfiltereditor.h"
#include "browse/tsortbydlg.h"
#include "browse/ttabeladomow.h"
#include "browse/ttabelaosob.h"
#include "browse/ttabelarodziny.h"
#include "dataset/dataset.h"
#include "dataset/datasetmodel.h"
#include "register/dependents.h"
#include "register/recordrules.h"
#include "register/sqlgen.h"
#include "register/tdane.h"
#include "platform/errortext.h"
#include "platform/inputguard.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "platform/settings.h"
#include "shell/tmain.h"

#include "ui_ttabelaglowna.h"

#include <stdexcept>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

// Q_INIT_RESOURCE has to be called outside any namespace, hence this free function. It makes the
// :/browse/siatki/ layouts reachable before FormShow or PrzywrocUkladClick reads them.
static void initBrowseResources()
{
    Q_INIT_RESOURCE(browse);
}

namespace valdrin::browse {

using data::DataSet;

void EditorRegistry::add(int module, ModuleEditorFactory factory)
{
    // A null factory, or a second factory for a module that already has one, throws
    // std::logic_error, so each module has at most one record card.
    if (!factory || m_factories.contains(module))
        throw std::logic_error("record card registered twice for module " + std::to_string(module));
    m_factories.insert(module, std::move(factory));
}

std::unique_ptr<ModuleEditor> EditorRegistry::create(int module, QWidget* parent) const
{
    const auto it = m_factories.constFind(module);
    // An unregistered module gives nullptr rather than throwing; createForModule checks has()
    // before calling this.
    return it == m_factories.cend() ? nullptr : (*it)(module, parent);
}

namespace {

// interval goes to the load timer, in milliseconds. packet goes to the client query's
// setPacketRecords, and a negative value makes KeepLoadingTimerTimer stop at its first tick.
struct LoadMode {
    int interval;
    int packet;
};

// DataLoadMode 0-3; anything else counts as the default 2.
LoadMode loadModeOf(int mode)
{
    // Example: mode 3 gives a 10 ms timer with packets of 1000, while mode 7 falls through to the
    // default {50, 250}.
    switch (mode) {
    case 0: return {1, -1};
    case 1: return {100, 100};
    case 3: return {10, 1000};
    default: return {50, 250};
    }
}

} // namespace

TTabelaGlowna::TTabelaGlowna(QWidget* parent)
    : shell::TPanel(parent)
    , ui(new Ui::TTabelaGlowna)
    , m_keyTimer(new QTimer(this))
    , m_loadTimer(new QTimer(this))
{
    initBrowseResources();
    ui->setupUi(this);
    m_keyTimer->setObjectName(QStringLiteral("KeyTimer"));
    m_keyTimer->setInterval(2500);
    m_loadTimer->setObjectName(QStringLiteral("KeepLoadingTimer"));
    // The key timer is owned by the panel and handed to QuickFinder together with the grid and the
    // quick-find box.
    m_finder = new QuickFinder(ui->Siatka, ui->QuickFind, m_keyTimer, this);
    // Quick-find text is first offered to handleIdn, where true means the text was a record code
    // and has already been dispatched.
    m_finder->onText = [this](const QString& text) { return handleIdn(text); };

    // The setting is read once, at construction, so a changed setting only affects panels created
    // afterwards.
    const int mode = WorkstationSettings::instance().readInt(QStringLiteral("DataLoadMode"), 2);
    const LoadMode lm = loadModeOf(mode);
    m_loadTimer->setInterval(lm.interval);
    m_packetRecords = lm.packet;
    connect(m_loadTimer, &QTimer::timeout, this, &TTabelaGlowna::KeepLoadingTimerTimer);

    // These are the base captions. Subclass constructors call setViewCaptions again and replace
    // them.
    setViewCaptions({QStringLiteral("Wszystkie karty"), QStringLiteral("Karty spełniające kryteria filtracji")});
    buildMenus();

    ui->Siatka->installEventFilter(this);
    ui->Siatka->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->Siatka, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menuSiatki->popup(ui->Siatka->viewport()->mapToGlobal(p)); });
    connect(ui->Siatka, &QAbstractItemView::doubleClicked, this, &TTabelaGlowna::SiatkaDblClick);
    connect(ui->Siatka, &BrowseGrid::titleClicked, this, &TTabelaGlowna::SiatkaTitleClick);
    connect(ui->SortujBtn, &QToolButton::clicked, this, &TTabelaGlowna::SortujBtnClick);
    connect(ui->FiltrujBtn, &QToolButton::clicked, this, &TTabelaGlowna::FiltrujBtnClick);
    // Index changes made before FormShow, such as setViewCaptions in constructors, do not requery,
    // because FormShow runs WyswietlChange itself.
    connect(ui->Wyswietl, &QComboBox::currentIndexChanged, this, [this] {
        if (m_shown)
            WyswietlChange();
    });
    ApplyToolbarColours();
}

TTabelaGlowna::~TTabelaGlowna()
{
    // The timer is stopped and the TDane connections are cut before ui is deleted, so no tick or
    // TDane signal reaches a half-destroyed panel.
    m_loadTimer->stop();
    for (const auto& c : m_daneConnections)
        disconnect(c);
    delete ui;
}

TTabelaGlowna* TTabelaGlowna::createForModule(int module, QWidget* parent, const EditorRegistry* editors)
{
    TTabelaGlowna* panel = nullptr;
    // Modules 11, 13 and 14 get their own subclasses, and every other number gets the base panel.
    switch (module) {
    case 11: panel = new TTabelaDomow(parent); break;
    case 13: panel = new TTabelaOsob(parent); break;
    case 14: panel = new TTabelaRodziny(parent); break;
    default: panel = new TTabelaGlowna(parent); break;
    }
    const data::ModuleQuery q = data::moduleQuery(module);
    panel->setModule(module, q.table);
    // The editor is created with the panel as its parent. Without one, filtering, default values,
    // adding and editing only show NotAvailableText.
    if (editors && editors->has(module))
        panel->setEditor(editors->create(module, panel));
    return panel;
}

void TTabelaGlowna::setModule(int module, const QString& table)
{
    m_module = module;
    m_table = table;
}

void TTabelaGlowna::setEditor(std::unique_ptr<ModuleEditor> editor)
{
    m_editor = std::move(editor);
}

data::TDane* TTabelaGlowna::dane() const
{
    // Falls back to the global TDane instance when none was set on the panel.
    return m_dane ? m_dane : data::TDane::instance();
}

void TTabelaGlowna::setViewCaptions(const QStringList& captions)
{
    // Signals are blocked so that repopulating the combo fires no currentIndexChanged and so no
    // requery.
    const QSignalBlocker block(ui->Wyswietl);
    ui->Wyswietl->clear();
    ui->Wyswietl->addItems(captions);
    ui->Wyswietl->setCurrentIndex(0);
}

BrowseGrid* TTabelaGlowna::Siatka() const
{
    return ui->Siatka;
}
QComboBox* TTabelaGlowna::Wyswietl() const
{
    return ui->Wyswietl;
}
QToolButton* TTabelaGlowna::SortujBtn() const
{
    return ui->SortujBtn;
}
QToolButton* TTabelaGlowna::FiltrujBtn() const
{
    return ui->FiltrujBtn;
}
QLineEdit* TTabelaGlowna::QuickFind() const
{
    return ui->QuickFind;
}
QWidget* TTabelaGlowna::toolbar() const
{
    return ui->PanelSiatki;
}

void TTabelaGlowna::addToolbarWidget(QWidget* w, int position)
{
    auto* layout = static_cast<QBoxLayout*>(ui->PanelSiatki->layout());
    // A negative position inserts just before ToolbarSpacer, which puts the widget after the tools
    // already there.
    layout->insertWidget(position < 0 ? layout->indexOf(ui->ToolbarSpacer) : position, w);
}

shell::TMain* TTabelaGlowna::mainWindow() const
{
    return qobject_cast<shell::TMain*>(window());
}

bool TTabelaGlowna::locateRecord(qint64 id)
{
    return ui->Siatka->locateId(id);
}

bool TTabelaGlowna::isLoading() const
{
    return m_loadTimer->isActive();
}

int TTabelaGlowna::loadInterval() const
{
    return m_loadTimer->interval();
}

QString TTabelaGlowna::factoryLayoutFile() const
{
    const QString name = QFileInfo(gridLayoutFile()).fileName();
    // Uses the same file name as the user's layout but under the program's Siatki folder, and is
    // empty when the panel has no layout file.
    return name.isEmpty() ? QString() : Paths::programDir() + QStringLiteral("Siatki/") + name;
}

void TTabelaGlowna::setStatus(int panel, const QString& text)
{
    if (shell::TMain* m = mainWindow())
        m->setStatusText(panel, text);
}

// ---- menus ---------------------------------------------------------------------------------------

void TTabelaGlowna::bindMenuItem(QAction* item, const QString& mainAction)
{
    // The object name doubles as the key: the aboutToShow handler looks up the main window action
    // by this name to mirror its enabled state.
    item->setObjectName(mainAction);
    connect(item, &QAction::triggered, this, [this, mainAction] {
        if (shell::TMain* m = mainWindow())
            m->runAction(mainAction);
    });
}

void TTabelaGlowna::buildMenus()
{
    m_menuSiatki = new QMenu(this);
    m_menuSiatki->setObjectName(QStringLiteral("MenuSiatki"));
    // Shortcuts of the main window's commands are the window's; the menu only shows them.
    auto mainItem = [this](const QString& text, const QString& keys, const QString& action) {
        // Text after the tab is only displayed, and no shortcut is set here, so the key runs the
        // main window's own action.
        QAction* a = m_menuSiatki->addAction(keys.isEmpty() ? text : text + QLatin1Char('\t') + keys);
        bindMenuItem(a, action);
        return a;
    };
    auto ownItem = [this](const QString& name, const QString& text, const QKeySequence& keys, auto slot) {
        QAction* a = m_menuSiatki->addAction(text);
        a->setObjectName(name);
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            // WidgetWithChildrenShortcut, together with addAction on the panel, keeps Alt+F, Alt+S
            // and the others live only while focus is inside this panel.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mainItem(QStringLiteral("&Wyślij do..."), {}, QStringLiteral("ActWyslijDo"))->setVisible(false);
    mainItem(QStringLiteral("&Drukuj..."), QStringLiteral("Ctrl+P"), QStringLiteral("ActDrukuj"));
    mainItem(QStringLiteral("&Publikuj..."), QStringLiteral("Alt+P"), QStringLiteral("ActPublikuj"));
    m_menuSiatki->addSeparator();
    mainItem(QStringLiteral("&Dodaj"), QStringLiteral("Ins"), QStringLiteral("ActDodaj"));
    mainItem(QStringLiteral("&Usuń"), QStringLiteral("Del"), QStringLiteral("ActUsun"));
    mainItem(QStringLiteral("&Edytuj"), {}, QStringLiteral("ActEdytuj"));
    m_menuSiatki->addSeparator();
    ownItem(QStringLiteral("MenuFiltruj"), QStringLiteral("&Filtruj"), QKeySequence(Qt::ALT | Qt::Key_F),
            &TTabelaGlowna::FiltrujBtnClick);
    ownItem(QStringLiteral("MenuSortuj"), QStringLiteral("&Sortuj"), QKeySequence(Qt::ALT | Qt::Key_S),
            &TTabelaGlowna::SortujBtnClick);
    ownItem(QStringLiteral("MenuWartosciDomyslne"), QStringLiteral("Wartości do&myślne"),
            QKeySequence(Qt::ALT | Qt::Key_M), &TTabelaGlowna::WartosciDomyslneClick);
    ownItem(QStringLiteral("MenuPrzywrocUklad"), QStringLiteral("Przywróć domyślny układ kolumn"), QKeySequence(),
            &TTabelaGlowna::PrzywrocUkladClick);
    m_menuSiatki->addSeparator();
    QAction* all = ownItem(QStringLiteral("MenuZaznaczWszystko"), QStringLiteral("Z&aznacz wszystko"), QKeySequence(),
                           &TTabelaGlowna::ZaznaczWszystkoClick);
    // Only the label shows Ctrl+A; no shortcut is bound to this item.
    all->setText(all->text() + QStringLiteral("\tCtrl+A")); // the window's select-all does it in the grid
    ownItem(QStringLiteral("MenuUsunZaznaczenie"), QStringLiteral("Usuń &zaznaczenie"),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &TTabelaGlowna::UsunZaznaczenieClick);
    // Before the menu opens, each Act* item copies the enabled state of the main window action
    // with the same name. It is disabled when there is no main window or no such action.
    connect(m_menuSiatki, &QMenu::aboutToShow, this, [this] {
        shell::TMain* m = mainWindow();
        for (QAction* a : m_menuSiatki->actions())
            if (a->objectName().startsWith(QLatin1String("Act")))
                a->setEnabled(m && m->action(a->objectName()) && m->action(a->objectName())->isEnabled());
    });

    m_menuFiltracji = new QMenu(this);
    m_menuFiltracji->setObjectName(QStringLiteral("MenuFiltracji"));
    // An exclusive group, so only one filter mode is checked at a time, and runFilter reads which
    // one.
    m_filterGroup = new QActionGroup(this);
    m_filterGroup->setExclusive(true);
    auto radio = [this](const QString& name, const QString& text) {
        QAction* a = m_menuFiltracji->addAction(text);
        a->setObjectName(name);
        a->setCheckable(true);
        m_filterGroup->addAction(a);
        // Picking a mode in the menu also runs the filter at once.
        connect(a, &QAction::triggered, this, &TTabelaGlowna::FiltrujBtnClick);
        return a;
    };
    m_actNoweKryteria = radio(QStringLiteral("NoweKryteria"), QStringLiteral("Nowe kryteria filtracji"));
    m_actKontynuacja = radio(QStringLiteral("KontynuacjaFiltracji"), QStringLiteral("Kontynuacja filtracji"));
    m_actZaawansowana = radio(QStringLiteral("FiltracjaZaawansowana"), QStringLiteral("Filtracja zaawansowana"));
    m_actNoweKryteria->setChecked(true);
    ui->FiltrujBtn->setMenu(m_menuFiltracji);
}

// ---- virtual slots -------------------------------------------------------------------------------

QString TTabelaGlowna::ViewCondition()
{
    return {};
}

data::SqlCondition TTabelaGlowna::FilterCondition()
{
    return m_storedFilter;
}

QString TTabelaGlowna::ConditionForView(int view)
{
    // Views 0 and 1 share ViewCondition, and higher views add nothing. A subclass's ViewCondition
    // may itself look at the combo's current index.
    return view <= 1 ? ViewCondition() : QString();
}

void TTabelaGlowna::HandleRecordCode(const QString& code, bool& handled)
{
    // The default leaves handled false, so handleIdn passes every valid code on to the main
    // window.
    Q_UNUSED(code);
    Q_UNUSED(handled);
}

void TTabelaGlowna::ApplyToolbarColours()
{
    // The toolbar takes the gradient of the main window's toolbars (white to the button face).
    const QColor end = palette().color(QPalette::Button);
    // end.name() gives the colour as #rrggbb, which is what the style sheet gradient stop accepts.
    ui->PanelSiatki->setStyleSheet(
        QStringLiteral(
            "#PanelSiatki { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 %1); }")
            .arg(end.name()));
}

void TTabelaGlowna::BeforeInsert(bool& allow)
{
    // Without an editor, allow stays as the caller set it, and mayAdd, mayEdit and mayDelete start
    // it at true.
    if (m_editor)
        m_editor->beforeInsert(allow);
}

void TTabelaGlowna::BeforeEdit(qint64 id, bool& allow)
{
    if (m_editor)
        m_editor->beforeEdit(id, allow);
}

void TTabelaGlowna::BeforeDelete(qint64 id, bool& allow)
{
    if (m_editor)
        m_editor->beforeDelete(id, allow);
}

void TTabelaGlowna::AfterEdit() {}

// ---- show, hide ------------------------------------------------------------------------------------

void TTabelaGlowna::connectDane()
{
    // Previous connections are cut first, so calling connectDane twice never doubles the slots.
    for (const auto& c : m_daneConnections)
        disconnect(c);
    m_daneConnections.clear();
    data::TDane* d = dane();
    if (!d)
        return;
    DataSet* cq = d->clientQuery();
    // The packet size from DataLoadMode is set before the grid binds to the query.
    cq->setPacketRecords(m_packetRecords);
    ui->Siatka->setDataSet(cq);
    // All six connections are kept so that connectDane, FormHide and the destructor can cut
    // exactly these and no others.
    m_daneConnections << connect(d, &data::TDane::mainQueryAboutToOpen, this, &TTabelaGlowna::onQueryAboutToOpen)
                      << connect(d, &data::TDane::mainQueryOpened, this, &TTabelaGlowna::onQueryOpened)
                      << connect(cq, &DataSet::currentChanged, this, &TTabelaGlowna::updateCounters)
                      << connect(cq, &DataSet::rowsInserted, this, &TTabelaGlowna::updateCounters)
                      << connect(cq, &DataSet::rowsRemoved, this, &TTabelaGlowna::updateCounters)
                      << connect(cq, &DataSet::resetDone, this, &TTabelaGlowna::updateCounters);
}

void TTabelaGlowna::FormShow()
{
    m_shown = true;
    connectDane();
    const QString file = gridLayoutFile();
    // A user copy of the layout on disk wins. Otherwise the resource copy with the same file name
    // is loaded.
    if (!file.isEmpty() && QFile::exists(file)) {
        ui->Siatka->loadLayout(file);
    } else if (!file.isEmpty()) {
        // The columns the program comes with.
        ui->Siatka->loadLayout(QStringLiteral(":/browse/siatki/") + QFileInfo(file).fileName());
    }
    // The order matters: the layout has to be loaded before applySortAndFonts reads its bold
    // titles, and the query has to be reopened before startLoading checks that it is active.
    WyswietlChange();
    applySortAndFonts();
    startLoading();
}

// Sort marks of the loaded layout (the last bold title decides), the Id column's title, the
// table font.
void TTabelaGlowna::applySortAndFonts()
{
    BrowseGrid* g = ui->Siatka;
    WorkstationSettings& s = WorkstationSettings::instance();
    bool bold = false;
    // A missing ShowRecordId setting counts as on.
    const bool showId = !s.exists(QStringLiteral("ShowRecordId")) || s.readFlag(QStringLiteral("ShowRecordId"));
    const QList<data::GridColumn> columns = g->columns();
    for (int i = 0; i < columns.size(); ++i) {
        // One title for the first column in every grid, whatever its layout file says: the record
        // Id ("Nr ID", the default) or the row number ("Lp.").
        if (columns.at(i).fieldName.toUpper() == QLatin1String("ID"))
            g->setColumnTitle(i, showId ? QStringLiteral("Nr ID") : QStringLiteral("Lp."));
        if (columns.at(i).titleFont.bold) {
            g->sortByColumn(i);
            bold = true;
        }
    }
    // With no bold title at all, the first column becomes the sort key.
    if (!bold && g->columnCount() > 0)
        g->sortByColumn(0);
    g->applyTableFont();
    g->applySort(g->sortCaptions());
}

void TTabelaGlowna::saveLayoutIfChanged(bool force)
{
    BrowseGrid* g = ui->Siatka;
    // Nothing is saved when there is no layout file or fewer than two columns. An unchanged layout
    // is also skipped unless force is set, which toggleColumn does.
    if (gridLayoutFile().isEmpty() || g->columnCount() < 2 || (!force && !g->columnsChanged()))
        return;
    g->saveLayout(gridLayoutFile()); // a failed write keeps the old file; nothing to tell the user
}

void TTabelaGlowna::FormHide()
{
    stopLoading();
    saveLayoutIfChanged(false);
    if (data::TDane* d = dane()) {
        // Closing both queries and clearing the index fields releases the rows while the panel is
        // hidden, and FormShow reopens them through WyswietlChange.
        d->clientQuery()->close();
        d->clientQuery()->setIndexFieldNames({});
        d->query()->close();
    }
    // Status panel 1 holds the record counter that updateCounters writes.
    setStatus(1, {});
    // With m_shown false, updateCounters and startLoading do nothing and the view combo stops
    // requerying.
    m_shown = false;
    for (const auto& c : m_daneConnections)
        disconnect(c);
    m_daneConnections.clear();
}

void TTabelaGlowna::FormClose()
{
    // Packets are fetched synchronously on this thread: stopping the timer is enough.
    stopLoading();
}

// ---- loading -------------------------------------------------------------------------------------

void TTabelaGlowna::startLoading()
{
    data::TDane* d = dane();
    // Loads only while the panel is shown and the client query is open.
    if (m_shown && d && d->clientQuery()->isActive())
        m_loadTimer->start();
}

void TTabelaGlowna::stopLoading()
{
    m_loadTimer->stop();
}

void TTabelaGlowna::KeepLoadingTimerTimer()
{
    data::TDane* d = dane();
    DataSet* cq = d ? d->clientQuery() : nullptr;
    // Stops and emits loadingFinished when there is nothing to fetch: no query, a closed one, a
    // negative packet size, or no more rows.
    if (!cq || !cq->isActive() || m_packetRecords < 0 || !cq->hasMoreRows()) {
        stopLoading();
        emit loadingFinished();
        return;
    }
    int added = 0;
    try {
        // Each tick fetches one packet on this thread. An exception stops loading without emitting
        // loadingFinished, and it is logged and shown to the user.
        added = cq->fetchMore();
    } catch (const std::exception& e) {
        stopLoading();
        ProgramLog::add(QStringLiteral("WYJĄTEK WYKONANIA: ") + errorText(e));
        Msg::error(errorText(e));
        return;
    }
    // A packet that added nothing also ends loading, so a query that keeps reporting more rows
    // cannot keep the timer running.
    if (added == 0 || !cq->hasMoreRows()) {
        stopLoading();
        emit loadingFinished();
    }
}

void TTabelaGlowna::onQueryAboutToOpen()
{
    stopLoading();
    ui->Siatka->setWaitText(WaitText);
    // repaint rather than update, so the wait text is drawn at once, before the query opens.
    ui->Siatka->viewport()->repaint();
}

void TTabelaGlowna::onQueryOpened()
{
    ui->Siatka->setWaitText({});
    // Reapplies the grid's current sort to the freshly opened rows.
    if (!ui->Siatka->sortCaptions().isEmpty())
        ui->Siatka->applySort(ui->Siatka->sortCaptions());
    startLoading();
    updateCounters();
}

void TTabelaGlowna::updateCounters()
{
    data::TDane* d = dane();
    if (!m_shown || !d)
        return;
    DataSet* cq = d->clientQuery();
    if (!cq->isActive())
        setStatus(1, {});
    else
        setStatus(1, QStringLiteral("Karta %1 z %2").arg(cq->recNo()).arg(cq->recordCount()));
}

// ---- views ---------------------------------------------------------------------------------------

void TTabelaGlowna::requery(const data::SqlCondition& where)
{
    data::TDane* d = dane();
    if (!d)
        return;
    // Keeps the select, from and order parts of the current main query and replaces only the where
    // part.
    const data::MainQuery q = d->mainQuery();
    d->setMainQuery(q.select, q.from, where, q.order);
    d->openMainQuery();
}

void TTabelaGlowna::WyswietlChange()
{
    // Grid updates are turned off while requerying; the catch branch turns them back on as well.
    ui->Siatka->setUpdatesEnabled(false);
    try {
        const int view = ui->Wyswietl->currentIndex();
        if (view != 1) {
            setStatus(2, {});
            requery(ViewCondition());
        } else {
            setStatus(2, FilterStatus);
            data::SqlCondition where = FilterCondition();
            const QString cond = ConditionForView(1);
            // Example: a view condition C and a stored filter F give "(C) and (F) ". With F empty
            // the result is "(C) ", and with C empty F is used alone.
            if (!cond.isEmpty())
                where = where.isEmpty() ? data::SqlCondition(QStringLiteral("(%1) ").arg(cond))
                                        : data::SqlCondition(QStringLiteral("(%1) and (").arg(cond))
                                              .append(where)
                                              .append(QStringLiteral(") "));
            requery(where);
        }
    } catch (const std::exception& e) {
        // Errors go to the main window's handler when there is one, otherwise to a message box,
        // and focus is not moved to the grid.
        ui->Siatka->setUpdatesEnabled(true);
        if (shell::TMain* m = mainWindow())
            m->ApplicationEventsException(e);
        else
            Msg::error(errorText(e));
        return;
    }
    ui->Siatka->setUpdatesEnabled(true);
    ui->Siatka->setFocus();
}

// ---- sorting --------------------------------------------------------------------------------------

void TTabelaGlowna::SiatkaTitleClick(int column)
{
    // A title click sorts and marks the layout as changed, so FormHide saves it.
    ui->Siatka->sortByColumn(column);
    ui->Siatka->setColumnsChanged(true);
}

void TTabelaGlowna::SortujBtnClick()
{
    // The returned captions are not needed here, because sortGrid has already applied the sort to
    // the grid.
    TSortByDlg::sortGrid(ui->Siatka, this);
}

// ---- filtering ------------------------------------------------------------------------------------

void TTabelaGlowna::FiltrujBtnClick()
{
    // When called from a filter-mode menu item, that mode is checked first; a plain button click
    // keeps the current mode.
    if (auto* a = qobject_cast<QAction*>(sender()); a && a->actionGroup() == m_filterGroup)
        a->setChecked(true);
    runFilter();
}

void TTabelaGlowna::runFilter()
{
    data::TDane* d = dane();
    DataSet* moduleSet = d && !m_table.isEmpty() ? d->dataSet(m_table) : nullptr;
    auto showFiltered = [this] {
        // The combo is switched with signals blocked to avoid a second requery, and WyswietlChange
        // then runs exactly once.
        if (ui->Wyswietl->currentIndex() != 1) {
            const QSignalBlocker block(ui->Wyswietl);
            ui->Wyswietl->setCurrentIndex(1);
        }
        WyswietlChange();
        afterFiltering();
    };
    // Advanced mode needs the module's data set, looked up by table name. It replaces the stored
    // filter only when the filter editor returns true.
    if (m_actZaawansowana->isChecked()) {
        if (!moduleSet) {
            Msg::information(shell::NotAvailableText);
            return;
        }
        data::SqlCondition condition;
        if (TFilterEditor::run(moduleSet, d, this, &condition)) {
            m_storedFilter = condition;
            showFiltered();
        }
        return;
    }
    if (!m_editor) {
        Msg::information(shell::NotAvailableText);
        return;
    }
    // An editor that has no data set yet gets the module's one, which stays with it for later
    // calls.
    if (!m_editor->dataSet())
        m_editor->setDataSet(moduleSet);
    m_editor->setContinueFilter(m_actKontynuacja->isChecked());
    m_editor->setMode(ModuleEditor::Mode::Filter);
    // The local guard puts the editor back into Normal mode on every exit from here, including an
    // exception thrown by execModal.
    struct Normal {
        ModuleEditor* e;
        ~Normal() { e->setMode(ModuleEditor::Mode::Normal); }
    } normal{m_editor.get()};
    if (m_editor->execModal()) {
        m_storedFilter = m_editor->filterCondition();
        showFiltered();
    }
}

void TTabelaGlowna::WartosciDomyslneClick()
{
    if (!m_editor) {
        Msg::information(shell::NotAvailableText);
        return;
    }
    if (!m_editor->dataSet() && dane())
        m_editor->setDataSet(dane()->dataSet(m_table));
    m_editor->setMode(ModuleEditor::Mode::DefaultValues);
    m_editor->execModal();
    m_editor->setMode(ModuleEditor::Mode::Normal);
}

// ---- layout ---------------------------------------------------------------------------------------

void TTabelaGlowna::PrzywrocUkladClick()
{
    const QString file = factoryLayoutFile();
    if (file.isEmpty())
        return;
    // When the factory copy is missing on disk, it is copied out of the resources into the
    // program's Siatki folder. It is given owner write permission because files copied from
    // resources come out read-only.
    if (!QFile::exists(file)) {
        // The factory copies travel inside the program; put the missing one in its folder.
        const QString shipped = QStringLiteral(":/browse/siatki/") + QFileInfo(file).fileName();
        if (QFile::exists(shipped) && QDir().mkpath(QFileInfo(file).absolutePath())) {
            QFile::copy(shipped, file);
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }
    if (!QFile::exists(file)) {
        Msg::error(NoFactoryLayout);
        return;
    }
    // Only Yes goes on; No and Cancel both leave the current layout.
    if (Msg::ask(RestoreQuestion, Msg::Yes | Msg::No | Msg::Cancel) != Msg::Yes)
        return;
    if (ui->Siatka->loadLayout(file)) {
        applySortAndFonts();
        // Marking the columns as changed makes the restored layout overwrite the user's copy when
        // the panel is hidden.
        ui->Siatka->setColumnsChanged(true);
    }
}

void TTabelaGlowna::toggleColumn(QAction* item)
{
    data::TDane* d = dane();
    DataSet* ds = ui->Siatka->dataSet();
    if (!item || !ds)
        return;
    const QString name = item->objectName();
    const data::Field* f = ds->findField(name);
    // A name that is not a field of the data set only brings the check mark back in line with
    // whether the grid shows that column.
    if (!f) {
        item->setChecked(ui->Siatka->columnOfField(name) >= 0);
        return;
    }
    const int existing = ui->Siatka->columnOfField(name);
    if (existing >= 0) {
        ui->Siatka->removeColumn(existing);
        item->setChecked(false);
    } else {
        // Ampersands are dropped from the menu text to form the column title. Example: "&Data"
        // becomes "Data".
        ui->Siatka->addColumn(ui->Siatka->columnForField(f, QString(item->text()).remove(QLatin1Char('&'))));
        item->setChecked(true);
    }
    Q_UNUSED(d);
    // Forced, because adding or removing a column is saved at once and does not wait for FormHide.
    saveLayoutIfChanged(true);
}

void TTabelaGlowna::checkColumnItems(QMenu* menu)
{
    // Checkable items are named after fields, and each one is checked when the grid has a column
    // for its field.
    for (QAction* a : menu->actions())
        if (a->isCheckable())
            a->setChecked(ui->Siatka->columnOfField(a->objectName()) >= 0);
}

// ---- selection, keys -------------------------------------------------------------------------------

void TTabelaGlowna::ZaznaczWszystkoClick()
{
    ui->Siatka->selectAllRows();
}
void TTabelaGlowna::UsunZaznaczenieClick()
{
    ui->Siatka->clearRowSelection();
}

void TTabelaGlowna::KeyTimerTimer()
{
    m_finder->clear();
}

bool TTabelaGlowna::handleIdn(const QString& text)
{
    const data::ParsedIdn idn = data::parseIdn(text);
    // Text that does not parse as a record code goes back to quick-find as ordinary search text.
    if (!idn.valid())
        return false;
    // While InputGuard is active, eventFilter swallows Return and Enter without editing anything.
    InputGuard::start();
    bool handled = false;
    HandleRecordCode(text, handled);
    if (!handled) {
        if (shell::TMain* m = mainWindow())
            m->executeCommand(idn.type, idn.id);
    }
    // Returns true even when nothing handled the code, because the text was a valid code and must
    // not be searched for.
    return true;
}

bool TTabelaGlowna::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Siatka && event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        // A plain Return or Enter (Shift allowed, Ctrl or Alt not) edits through the main window's
        // ActEdytuj, or directly when there is no main window. The key is consumed either way.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (!InputGuard::active()) {
                if (shell::TMain* m = mainWindow())
                    m->runAction(QStringLiteral("ActEdytuj"));
                else if (const qint64 id = currentId(); id > 0 && mayEdit(id))
                    editRecord(id);
            }
            return true;
        }
        // Quick-find sees every other key first, so Space toggles the row selection only when the
        // finder did not take it.
        if (m_finder->keyPress(e))
            return true;
        if (e->key() == Qt::Key_Space && e->modifiers() == Qt::NoModifier) {
            ui->Siatka->toggleCurrentRowSelection();
            return true;
        }
    }
    return shell::TPanel::eventFilter(watched, event);
}

void TTabelaGlowna::SiatkaDblClick()
{
    if (shell::TMain* m = mainWindow())
        m->runAction(QStringLiteral("ActEdytuj"));
    else if (const qint64 id = currentId(); id > 0 && mayEdit(id))
        editRecord(id);
    // Runs whether or not the edit took place or succeeded.
    afterDoubleClickEdit();
}

// ---- record commands -------------------------------------------------------------------------------

QAbstractItemView* TTabelaGlowna::grid() const
{
    return ui->Siatka;
}

DataSet* TTabelaGlowna::recordDataSet() const
{
    data::TDane* d = dane();
    return d ? d->clientQuery() : nullptr;
}

qint64 TTabelaGlowna::currentId() const
{
    return ui->Siatka->currentId();
}

QList<qint64> TTabelaGlowna::selectedIds() const
{
    return ui->Siatka->selectedIds();
}

QString TTabelaGlowna::cardSummary() const
{
    DataSet* ds = ui->Siatka->dataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return {};
    QString out;
    for (const data::GridColumn& c : ui->Siatka->columns()) {
        const data::Field* f = ds->findField(c.fieldName);
        if (c.visible && f)
            out += c.title + QStringLiteral(": ") + f->displayText() + QLatin1Char('\r');
    }
    // What goes with the card (a person's histories and relatives) is named, with counts.
    if (data::TDane* d = dane(); d && !m_table.isEmpty()) {
        try {
            const QStringList dependents = data::dependentRowsText(data::dependentRows(*d, m_table, currentId()));
            if (!dependents.isEmpty())
                out += QLatin1Char('\r') + dependents.join(QLatin1Char('\r')) + QLatin1Char('\r');
        } catch (const std::exception& e) {
            // A failure while listing dependent rows is only logged, and the summary still returns
            // the column lines.
            ProgramLog::add(errorText(e));
        }
    }
    return out;
}

bool TTabelaGlowna::mayAdd()
{
    bool allow = true;
    BeforeInsert(allow);
    return allow;
}

bool TTabelaGlowna::mayEdit(qint64 id)
{
    bool allow = true;
    BeforeEdit(id, allow);
    return allow;
}

bool TTabelaGlowna::mayDelete(qint64 id)
{
    bool allow = true;
    BeforeDelete(id, allow);
    return allow;
}

bool TTabelaGlowna::addRecord()
{
    data::TDane* d = dane();
    if (!m_editor || !d) {
        Msg::information(shell::NotAvailableText);
        return false;
    }
    DataSet* ds = d->dataSet(m_table);
    m_editor->resetState();
    if (!m_editor->dataSet())
        m_editor->setDataSet(ds);
    // The module data set is opened at Id 0 and given a blank appended record for the editor to
    // fill.
    d->locateAndOpenRecord(ds, 0);
    ds->append();
    const bool ok = m_editor->execModal();
    // An edit the editor left open is cancelled in every case, so a rejected dialog leaves no
    // pending record.
    if (ds->isEditing())
        ds->cancel();
    // After a successful add, the new rows are fetched and the grid moves to the highest Id
    // loaded.
    if (ok)
        fetchNewRows();
    return ok;
}

bool TTabelaGlowna::editRecord(qint64 id)
{
    data::TDane* d = dane();
    if (!m_editor || !d) {
        Msg::information(shell::NotAvailableText);
        return false;
    }
    DataSet* ds = d->dataSet(m_table);
    if (!m_editor->dataSet())
        m_editor->setDataSet(ds);
    if (!d->openRecordForEdit(ds, id)) {
        // Deleted on another workstation: said so, and its row left the grid.
        updateCounters();
        return false;
    }
    const bool ok = m_editor->execModal();
    if (ds->isEditing())
        ds->cancel();
    // The row is refetched even when the editor was cancelled.
    refetchCurrentRow();
    AfterEdit();
    return ok;
}

bool TTabelaGlowna::refetchCurrentRow()
{
    data::TDane* d = dane();
    // Without TDane there is nothing to refresh, and the result is true.
    if (!d)
        return true;
    bool deleteMissing = true;
    // The flag is passed by reference, and whatever refreshCurrentRow leaves in it is returned.
    d->refreshCurrentRow(deleteMissing);
    updateCounters();
    return deleteMissing;
}

bool TTabelaGlowna::fetchNewRows()
{
    data::TDane* d = dane();
    if (!d)
        return false;
    DataSet* cq = d->clientQuery();
    // The new rows are looked for above the largest Id loaded: the rest of the packets first.
    if (isLoading() && cq->isActive()) {
        stopLoading();
        cq->fetchAll();
    }
    if (!d->appendNewRows())
        return false;
    ui->Siatka->locateId(d->highestLoadedId());
    updateCounters();
    return true;
}

void TTabelaGlowna::beginDeleting()
{
    // beginDeleting, any number of deleteRecord calls and then finishDeleting form one batch.
    // m_deleted counts the deletes so that a rollback knows whether the grid must be reloaded.
    m_deleting = true;
    m_deleted = 0;
}

void TTabelaGlowna::deleteRecord(qint64 id)
{
    data::TDane* d = dane();
    if (!d || m_table.isEmpty())
        return;
    // The rows that belong to the record go first, in the same transaction as the record.
    data::deleteDependentRows(*d, m_table, id);
    // The table name is put into the statement text, and the Id is bound as an integer parameter.
    const data::sql::Statement st{QStringLiteral("DELETE FROM %1 WHERE Id=?").arg(m_table),
                                  {data::sql::Value{id, data::sql::ValueKind::Integer}}};
    ProgramLog::add(QStringLiteral("SQL: ") + st.logText());
    d->execute(st, data::TDane::TransactionKind::Transaction);
    ++m_deleted;
    DataSet* cq = d->clientQuery();
    // The current Id is remembered so that deleting another row does not move the grid. When the
    // current row itself is deleted, the grid stays wherever the data set leaves it.
    const qint64 keep = currentId();
    if (cq->isActive() && cq->locate(QStringLiteral("Id"), id)) {
        cq->deleteRecord();
        if (keep != id)
            ui->Siatka->locateId(keep);
    }
}

void TTabelaGlowna::finishDeleting(bool commit)
{
    data::TDane* d = dane();
    m_deleting = false;
    if (!d)
        return;
    if (commit) {
        d->commit(true);
    } else {
        d->rollback(true);
        // After a rollback the rows already removed from the grid exist in the database again, so
        // the main query is reopened if any were deleted.
        if (m_deleted > 0)
            refreshRecords();
    }
    updateCounters();
}

void TTabelaGlowna::refreshRecords()
{
    data::TDane* d = dane();
    if (!d)
        return;
    try {
        // The current Id is taken before reopening so the grid can return to it; an Id of 0 or
        // below is not located.
        const qint64 id = currentId();
        d->openMainQuery();
        if (id > 0)
            ui->Siatka->locateId(id);
    } catch (const std::exception& e) {
        if (shell::TMain* m = mainWindow())
            m->ApplicationEventsException(e);
        else
            Msg::error(errorText(e));
    }
}

} // namespace valdrin::browse
