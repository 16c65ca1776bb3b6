/*
 * Builds the program's main window from one table of action definitions. Each entry becomes a
 * QAction, with the ten table entries becoming dataset actions, and is placed in its menu and
 * toolbar. Every other action triggers the command of the same name in m_commands, which runs
 * either a module opener or the window's own handler. loadPanel puts panels into the central area
 * one at a time and asks the current panel to close first. m_module, set by selectModule, drives
 * which actions are enabled. Requests from outside come in through executeCommand and are queued,
 * and the command paths run through guarded, which reports exceptions as error messages.
 */
#include "shell/tmain.h"
#include "shell/commandqueue.h"
#include "shell/thelpwindow.h"

#include "controls/datasetactions.h"
#include "dataset/dataset.h"
#include "register/modulequery.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "shell/errorreport.h"
#include "shell/addressbook.h"
#include "shell/icons.h"
#include "shell/modulebar.h"
#include "shell/panel.h"
#include "ui_tmain.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// The program's resources live in a static library: nothing would pull them in otherwise.
static void initResources()
{
    // Registers the resource set named resources; builtInHelpFolder calls this before it reads
    // ":/help".
    Q_INIT_RESOURCE(resources);
}

namespace valdrin::shell {

using data::Flag;
using data::Operation;
using data::AccessText::denied;

namespace {

const QString NoActionText = QStringLiteral("Akcja %1 nie istnieje.");
const QString NoLinkedCardText = QStringLiteral("Żadna karta nie jest powiązana z bieżącym wpisem.");
const QString CardNotFoundText =
    QStringLiteral("Karta nie została znaleziona. Prawdopodobna przyczyna: Usunięcie karty.");
const QString IdnNotFoundText = QStringLiteral("Karta o podanym numerze IDN nie istnieje.");

// Which toolbar an action goes on; None keeps it off every toolbar.
enum class Tb { None, Edit, Standard, Table, Help };

// Standard icon, drawn icon, or none.
struct IconRef {
    // -1 means unset in both fields; a default-constructed IconRef ({}) therefore gives an action
    // no icon.
    int standard = -1;
    int drawn = -1;
};
constexpr IconRef std_(QStyle::StandardPixmap p)
{
    return {int(p), -1};
}
constexpr IconRef drawn(ShellIcon i)
{
    return {-1, int(i)};
}

// The action list: every command of the window, in menu order.
struct ActionDef {
    const char* name;
    const char* caption;
    const char* menu;     // nullptr: in no menu
    const char* shortcut; // portable text of QKeySequence
    Tb toolBar;
    IconRef icon;
    // A null handler adds no window command for this entry; a module of the module table may still
    // register a command of the same name.
    void (TMain::*handler)();
    const char* menuCaption = nullptr; // when the menu item reads differently
};

const QList<ActionDef>& actionDefs()
{
    // The order matters beyond menus: an action's position here is its index in m_actions, which
    // runActionByIndex and command 101 use, and toolbars add their actions in this order too.
    static const QList<ActionDef> defs = {
        {"ActPanelStartowy", "Panel &startowy", "Start", nullptr, Tb::None, std_(QStyle::SP_DirHomeIcon),
         &TMain::ActPanelStartowyExecute},
        {"ActEMail", "Wyślij wiadomość &e-mail", "Start", nullptr, Tb::Standard, drawn(ShellIcon::Mail),
         &TMain::ActEMailExecute},
        {"ActDrukuj", "&Drukuj...", "Start", "Ctrl+P", Tb::Standard, drawn(ShellIcon::Printer), nullptr},
        {"ActAdresowanieKopert", "&Adresowanie kopert", "Start", "Alt+A", Tb::Standard, drawn(ShellIcon::Envelope),
         nullptr},
        {"ActPublikuj", "&Publikuj...", "Start", "Alt+P", Tb::Standard, drawn(ShellIcon::Publish), nullptr},
        {"ActOpcje", "Ustawienia i &konfiguracja", "Start", "Alt+K", Tb::Standard, drawn(ShellIcon::Tools), nullptr},
        {"ActZakoncz", "Za&kończ", "Start", nullptr, Tb::None, std_(QStyle::SP_DialogCloseButton),
         &TMain::ActZakonczExecute},

        {"ActCofnij", "C&ofnij", "Edycja", "Ctrl+Z", Tb::Edit, std_(QStyle::SP_ArrowBack), &TMain::ActCofnijExecute},
        {"ActWytnij", "Wyt&nij", "Edycja", "Ctrl+X", Tb::Edit, {}, &TMain::ActWytnijExecute},
        {"ActKopiuj", "&Kopiuj", "Edycja", "Ctrl+C", Tb::Edit, {}, &TMain::ActKopiujExecute},
        {"ActWklej", "Wkl&ej", "Edycja", "Ctrl+V", Tb::Edit, {}, &TMain::ActWklejExecute},
        {"ActWyczysc", "&Wyczyść", "Edycja", "Del", Tb::Edit, std_(QStyle::SP_LineEditClearButton),
         &TMain::ActWyczyscExecute},
        {"ActZaznaczWszystko",
         "Z&aznacz wszystko",
         "Edycja",
         "Ctrl+A",
         Tb::None,
         {},
         &TMain::ActZaznaczWszystkoExecute},

        {"ActDomyZakonne", "&Domy zakonne", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::House), nullptr},
        {"ActWspolnoty", "&Wspólnoty", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::Community), nullptr},
        {"ActOsoby", "&Osoby", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::Person), nullptr},
        {"ActRodziny", "&Rodziny", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::Family), nullptr},
        {"ActKsiazkaKancelaryjna2", "&Książka kancelaryjna", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::Book),
         nullptr},
        {"ActKsiazkaKancelaryjna", "Stara książka kancelaryjna", "Zgromadzenie", nullptr, Tb::None,
         drawn(ShellIcon::OldBook), nullptr},

        {"ActRaporty", "&Raporty i wydruki", "Dodatki", nullptr, Tb::None, drawn(ShellIcon::Forms), nullptr,
         "&Formularze wydruków"},
        {"ActAdministracja", "Narzędzia &administracyjne", "Dodatki", nullptr, Tb::None, drawn(ShellIcon::Tools),
         nullptr},
        {"ActWykazy", "Wykazy", nullptr, nullptr, Tb::None, drawn(ShellIcon::List), nullptr},

        {"ActEksport", "&Eksport danych", "Narzędzia", nullptr, Tb::None, {}, nullptr},
        {"ActImport", "&Import danych", "Narzędzia", nullptr, Tb::None, {}, nullptr},
        {"ActKsiazkaAdresowa",
         "&Książka adresowa",
         "Narzędzia",
         nullptr,
         Tb::None,
         {},
         &TMain::ActKsiazkaAdresowaExecute},
        {"ActSlowniki", "&Słowniki", "Narzędzia", nullptr, Tb::None, std_(QStyle::SP_FileDialogDetailedView), nullptr},
        {"ActZmianaHasla", "Zmiana &hasła", "Narzędzia", nullptr, Tb::None, {}, nullptr},

        // The ten table actions are created by createActions() as dataset actions.
        {"ActPierwszy", "&Pierwszy", "Tabela", nullptr, Tb::Table, std_(QStyle::SP_MediaSkipBackward), nullptr},
        {"ActPoprzedni", "P&oprzedni", "Tabela", nullptr, Tb::Table, std_(QStyle::SP_MediaSeekBackward), nullptr},
        {"ActNastepny", "&Następny", "Tabela", nullptr, Tb::Table, std_(QStyle::SP_MediaSeekForward), nullptr},
        {"ActOstatni", "&Ostatni", "Tabela", nullptr, Tb::Table, std_(QStyle::SP_MediaSkipForward), nullptr},
        {"ActDodaj", "&Dodaj", "Tabela", "Ins", Tb::Table, drawn(ShellIcon::Add), nullptr},
        {"ActUsun", "&Usuń", "Tabela", "Del", Tb::Table, std_(QStyle::SP_TrashIcon), nullptr},
        {"ActEdytuj", "&Edytuj", "Tabela", nullptr, Tb::Table, std_(QStyle::SP_FileDialogContentsView), nullptr},
        {"ActZatwiedz", "&Zatwierdź", "Tabela", nullptr, Tb::None, std_(QStyle::SP_DialogApplyButton), nullptr},
        {"ActAnuluj", "An&uluj", "Tabela", nullptr, Tb::None, std_(QStyle::SP_DialogCancelButton), nullptr},
        {"ActOdswiez", "&Odśwież", "Tabela", "F5", Tb::Table, std_(QStyle::SP_BrowserReload), nullptr},

        {"ActPomoc", "Centrum pomo&cy", "Pomoc", "F1", Tb::Help, std_(QStyle::SP_DialogHelpButton),
         &TMain::ActPomocExecute},
        {"ActSamouczek", "&Samouczek", "Pomoc", "Alt+F1", Tb::Help, std_(QStyle::SP_MessageBoxInformation),
         &TMain::ActSamouczekExecute},
        {"ActFAQ", "&Najczęściej zadawane pytania", "Pomoc", nullptr, Tb::None, {}, &TMain::ActFAQExecute},
        {"ActZglosBlad", "Zgłoszenie błędu", "Pomoc", nullptr, Tb::None, {}, &TMain::ActZglosBladExecute},
        {"ActInternet", "Valdrin w Internecie", "Pomoc", nullptr, Tb::None, {}, nullptr},
        {"ActWebUpdate", "&Aktualizacja programu", "Pomoc", nullptr, Tb::None, {}, nullptr},
        {"ActOProgramie", "&O programie", "Pomoc", nullptr, Tb::None, {}, nullptr},

        {"ActDostosujEdytor", "Dostosuj edytor", nullptr, "Ctrl+Shift+Alt+F12", Tb::None, {}, nullptr},
        {"ActBrevlo", "Asystent tworzenia formularzy", nullptr, nullptr, Tb::None, {}, &TMain::ActBrevloExecute},
        {"ActDaneParafii", "D&ane parafii", nullptr, nullptr, Tb::None, {}, nullptr},
        {"ActWyslijDo", "&Wyślij do...", nullptr, nullptr, Tb::None, {}, nullptr},
    };
    return defs;
}

controls::TDataSetExtAction* makeTableAction(const QString& name, QObject* parent)
{
    using namespace controls;
    // The ten names map to dataset operations; any other name returns nullptr, and createActions
    // then makes a plain QAction.
    static const QHash<QString, DataSetOperation> ops = {
        {"ActPierwszy", DataSetOperation::First}, {"ActPoprzedni", DataSetOperation::Prior},
        {"ActNastepny", DataSetOperation::Next},  {"ActOstatni", DataSetOperation::Last},
        {"ActDodaj", DataSetOperation::Insert},   {"ActUsun", DataSetOperation::Delete},
        {"ActEdytuj", DataSetOperation::Edit},    {"ActZatwiedz", DataSetOperation::Post},
        {"ActAnuluj", DataSetOperation::Cancel},  {"ActOdswiez", DataSetOperation::Refresh},
    };
    const auto it = ops.constFind(name);
    return it == ops.cend() ? nullptr : new TDataSetExtAction(*it, parent);
}

bool isTableModule(int m)
{
    // Modules numbered 10 to 29 are table modules: 13 is one, while 1 (the start panel) and 30 are
    // not.
    return m >= 10 && m < 30;
}

// The start panel used until the real one is registered.
class PlainStartPanel : public TPanel {
public:
    PlainStartPanel(const QString& caption, QWidget* parent)
        : TPanel(parent)
    {
        setObjectName(QStringLiteral("TPanelStartowy"));
        setCaption(caption);
    }
    // Marks it as the start panel, which keeps the panel close button hidden in loadPanel.
    bool isStartPanel() const override { return true; }
};

// What the window's own commands need of the user. Commands of other features declare theirs
// where they register.
Right windowCommandRight(const QString& action)
{
    static const QHash<QString, Right> rights = {
        {QStringLiteral("ActEMail"), Right::loggedIn()},
        {QStringLiteral("ActKsiazkaAdresowa"), Right::loggedIn()},
        {QStringLiteral("ActZmianaHasla"), Right::loggedIn()},
        {QStringLiteral("ActBrevlo"), Right::of(Flag::Raporty)},
    };
    // An action not listed here needs no right at all.
    return rights.value(action, Right::anyone());
}

// Standard edit commands on the focused control.
struct EditTarget {
    QLineEdit* line = nullptr;
    QTextEdit* text = nullptr;
    QPlainTextEdit* plain = nullptr;
};

// A combo box yields its line edit, which is null when the box is not editable; a spin box yields
// the line edit found among its children. Any other widget gives an empty target, and the edit
// commands then do nothing.
EditTarget editTarget(QWidget* w)
{
    EditTarget t;
    if (!w)
        return t;
    if (auto* le = qobject_cast<QLineEdit*>(w))
        t.line = le;
    else if (auto* te = qobject_cast<QTextEdit*>(w))
        t.text = te;
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        t.plain = pe;
    else if (auto* cb = qobject_cast<QComboBox*>(w))
        t.line = cb->lineEdit();
    else if (qobject_cast<QAbstractSpinBox*>(w))
        t.line = w->findChild<QLineEdit*>();
    return t;
}

} // namespace

TMain::TMain(ShellServices& services, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::TMain)
    , m_services(services)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(Caption);
    ui->IkonaTytulu->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(16, 16));
    ui->BtnZamknijPanel->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    ui->BtnZamknijSamouczek->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    QFont titleFont = ui->Tytul->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    ui->Tytul->setFont(titleFont);
    // Zero until a panel loaded with takeSize sets the area to the panel's designed size.
    ui->FormArea->setFixedSize(0, 0);

    // The registry gets a callback rather than a value, so it sees m_module as it is when a
    // command runs.
    m_commands.setCurrentModule([this] { return m_module; });
    registerCommands();
    createActions();
    // Menus, toolbars and table-action hooks look actions up in m_byName, so they must come after
    // createActions.
    createMenus();
    createToolBars();
    createStatusBar();
    createModuleBar();
    connectTableActions();

    connect(ui->BtnZamknijPanel, &QToolButton::clicked, this, &TMain::BtnZamknijPanelClick);
    connect(ui->BtnZamknijSamouczek, &QToolButton::clicked, this, [this] {
        ui->PanelSamouczka->hide();
        // Closing the tutorial panel is remembered for the workstation, like the toggle in
        // ActSamouczekExecute.
        m_services.setWorkstationFlag(QStringLiteral("TutorialVisible"), false);
    });
    connect(ui->BtnWstecz, &QToolButton::clicked, ui->Samouczek, &QTextBrowser::backward);
    connect(ui->BtnDalej, &QToolButton::clicked, ui->Samouczek, &QTextBrowser::forward);
    connect(ui->BtnSpisTresci, &QToolButton::clicked, this, &TMain::showTutorialContents);
    // With automatic link opening off, every link goes through SamouczekAnchorClicked, which
    // handles action links, lessons, other files and web links itself.
    ui->Samouczek->setOpenLinks(false);
    connect(ui->Samouczek, &QTextBrowser::anchorClicked, this, &TMain::SamouczekAnchorClicked);

    // The alert is a child of the window outside any layout, so placeAlert positions it by hand in
    // the bottom-right corner.
    m_alert = new QFrame(this);
    m_alert->setObjectName(QStringLiteral("Alert"));
    m_alert->setFrameShape(QFrame::Box);
    m_alert->setAutoFillBackground(true);
    m_alert->setBackgroundRole(QPalette::ToolTipBase);
    m_alertLabel = new QLabel(m_alert);
    m_alertLabel->setWordWrap(true);
    m_alertLabel->setForegroundRole(QPalette::ToolTipText);
    auto* al = new QVBoxLayout(m_alert);
    al->addWidget(m_alertLabel);
    m_alert->setFixedWidth(300);
    m_alert->hide();
    m_alertTimer = new QTimer(this);
    m_alertTimer->setSingleShot(true);
    // The alert hides itself 5 seconds after the last showAlert.
    m_alertTimer->setInterval(5000);
    connect(m_alertTimer, &QTimer::timeout, this, &TMain::hideAlert);

    // Any focus change re-evaluates the edit actions and the dataset actions' enabled state; the
    // connection is kept so the destructor can cut it.
    m_focusConn = connect(qApp, &QApplication::focusChanged, this, [this] {
        updateEditActions();
        for (QAction* a : m_actions)
            if (auto* t = qobject_cast<controls::TDataSetExtAction*>(a))
                t->updateEnabled();
    });
    // Dataset actions with no dataset of their own use the current panel's record dataset, or none
    // when no panel is loaded.
    controls::TDataSetExtAction::setFallback(
        [this]() -> data::DataSet* { return m_panel ? m_panel->recordDataSet() : nullptr; });

    showUser();
    updateActions();
    updateEditActions();
    // Hidden until loadPanel shows a panel that is not the start panel.
    ui->BtnZamknijPanel->hide();
}

TMain::~TMain()
{
    // Focus moves while the widgets go away; the handlers must not see a half-destroyed window.
    disconnect(m_focusConn);
    for (const auto& c : m_editConns)
        disconnect(c);
    // The fallback captures this, so it is cleared before the widgets go away.
    controls::TDataSetExtAction::setFallback({});
    delete ui;
}

// Actions -------------------------------------------------------------------------------------------

void TMain::createActions()
{
    // One QObject named "Polecenia" owns all actions; the window owns it, so they live as long as
    // the window.
    auto* list = new QObject(this);
    list->setObjectName(QStringLiteral("Polecenia"));
    for (const ActionDef& d : actionDefs()) {
        const QString name = QString::fromLatin1(d.name);
        QAction* a = makeTableAction(name, list);
        if (!a)
            a = new QAction(list);
        a->setObjectName(name);
        a->setText(QString::fromUtf8(d.caption));
        if (d.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut), QKeySequence::PortableText));
        if (d.icon.standard >= 0)
            a->setIcon(style()->standardIcon(QStyle::StandardPixmap(d.icon.standard)));
        else if (d.icon.drawn >= 0)
            a->setIcon(shellIcon(ShellIcon(d.icon.drawn)));
        // The status tip is the caption without mnemonics: "&Drukuj..." becomes "Drukuj...".
        a->setStatusTip(QString(a->text()).remove(u'&'));
        addAction(a); // shortcuts of actions in no menu work as well
        // Every command runs through the registry, which checks the right it needs; an action
        // without a registered command says that the feature is not available.
        if (!qobject_cast<controls::TDataSetExtAction*>(a))
            connect(a, &QAction::triggered, this, [this, name] { guarded([&] { m_commands.run(name); }); });
        // Appended in definition order, so m_actions.indexOf(a) equals the entry's position in
        // actionDefs.
        m_actions.append(a);
        m_byName.insert(name, a);
    }
}

void TMain::registerCommands()
{
    // The modules come from the module table, each with the right its opening needs.
    for (const ModuleDescriptor& m : m_modules.all()) {
        const int number = m.number;
        m_commands.add({m.action,
                        m.openRight,
                        [this, number] {
                            // Module 1 goes through ActPanelStartowyExecute, which reuses the kept
                            // start panel instead of building a new one with openModule.
                            if (number == 1)
                                ActPanelStartowyExecute();
                            else
                                openModule(number);
                        },
                        {}});
    }
    // The window's own commands.
    for (const ActionDef& d : actionDefs()) {
        const QString name = QString::fromLatin1(d.name);
        // Entries without a handler, and names a module has already registered, are skipped, so a
        // module table entry wins over the window's own handler.
        if (!d.handler || m_modules.findByAction(name))
            continue;
        const auto handler = d.handler;
        // The member-function pointer is called on this when the command runs.
        m_commands.add({name, windowCommandRight(name), [this, handler] { (this->*handler)(); }, {}});
    }
}

// Lists plain actions with no registered command; dataset actions are left out because they do not
// go through the registry.
QStringList TMain::unregisteredActions() const
{
    QStringList names;
    for (QAction* a : m_actions)
        if (!qobject_cast<controls::TDataSetExtAction*>(a) && !m_commands.has(a->objectName()))
            names << a->objectName();
    return names;
}

void TMain::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuGlowne"));
    QHash<QString, QMenu*> menus;
    for (const char* title : {"Start", "Edycja", "Zgromadzenie", "Dodatki", "Narzędzia", "Tabela", "Pomoc"}) {
        QMenu* m = bar->addMenu(QString::fromUtf8(title));
        m->setObjectName(QStringLiteral("Menu") + QString::fromUtf8(title));
        menus.insert(QString::fromUtf8(title), m);
        // Enabled states are refreshed just before each menu opens, because they are otherwise
        // updated only on focus and editor changes.
        connect(m, &QMenu::aboutToShow, this, [this] {
            updateActions();
            updateEditActions();
        });
    }
    for (const ActionDef& d : actionDefs()) {
        if (!d.menu)
            continue;
        QAction* a = m_byName.value(QString::fromLatin1(d.name));
        QMenu* menu = menus.value(QString::fromUtf8(d.menu));
        // The item gets its own caption: it forwards triggers to the action and copies the
        // action's enabled and visible state whenever the action changes.
        if (d.menuCaption) {
            // The print-forms item reads differently from the action's caption.
            QAction* item = menu->addAction(a->icon(), QString::fromUtf8(d.menuCaption));
            item->setObjectName(a->objectName() + QStringLiteral("Menu"));
            connect(item, &QAction::triggered, a, &QAction::trigger);
            connect(a, &QAction::changed, item, [a, item] {
                item->setEnabled(a->isEnabled());
                item->setVisible(a->isVisible());
            });
        } else {
            menu->addAction(a);
        }
        // A separator follows each of these entries; for example, one after ActOpcje sets
        // ActZakoncz apart.
        if (qstrcmp(d.name, "ActOpcje") == 0 || qstrcmp(d.name, "ActZaznaczWszystko") == 0 ||
            qstrcmp(d.name, "ActOstatni") == 0 || qstrcmp(d.name, "ActEdytuj") == 0 ||
            qstrcmp(d.name, "ActAnuluj") == 0 || qstrcmp(d.name, "ActFAQ") == 0 ||
            qstrcmp(d.name, "ActPublikuj") == 0 || qstrcmp(d.name, "ActKsiazkaKancelaryjna") == 0 ||
            qstrcmp(d.name, "ActRodziny") == 0)
            menu->addSeparator();
    }
}

void TMain::createToolBars()
{
    const QList<QPair<Tb, QString>> bars = {
        {Tb::Edit, QStringLiteral("PasekEdycja")},
        {Tb::Standard, QStringLiteral("PasekStandardowy")},
        {Tb::Table, QStringLiteral("PasekTabela")},
        {Tb::Help, QStringLiteral("PasekPomoc")},
    };
    // Four toolbars in this order, each holding the actions of its kind in definition order.
    for (const auto& [kind, name] : bars) {
        QToolBar* tb = addToolBar(name);
        tb->setObjectName(name);
        tb->setIconSize(QSize(16, 16));
        tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (const ActionDef& d : actionDefs())
            if (d.toolBar == kind)
                tb->addAction(m_byName.value(QString::fromLatin1(d.name)));
        m_toolBars.append(tb);
    }
    // Toolbar buttons without an icon show their caption.
    for (QToolBar* tb : m_toolBars)
        for (QAction* a : tb->actions())
            if (a->icon().isNull())
                if (auto* b = qobject_cast<QToolButton*>(tb->widgetForAction(a)))
                    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void TMain::createStatusBar()
{
    // Four fixed-width panels of 200, 125, 60 and 50 pixels; panel 0 shows the user's name through
    // showUser.
    for (int w : {200, 125, 60, 50}) {
        auto* l = new QLabel(ui->StatusBar);
        // Names them StatusPanel0 to StatusPanel3 from the list's size at the time each one is
        // created.
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(m_statusPanels.size()));
        l->setFixedWidth(w);
        l->setFrameShape(QFrame::StyledPanel);
        ui->StatusBar->addWidget(l);
        m_statusPanels.append(l);
    }
}

void TMain::createModuleBar()
{
    ModuleBar* bar = ui->PasekModulow;
    bar->addGroup(QStringLiteral("Zgromadzenie"));
    bar->addItem(shellIcon(ShellIcon::House), QStringLiteral("Domy zakonne"), QStringLiteral("ActDomyZakonne"));
    bar->addItem(shellIcon(ShellIcon::Community), QStringLiteral("Wspólnoty"), QStringLiteral("ActWspolnoty"));
    bar->addItem(shellIcon(ShellIcon::Person), QStringLiteral("Osoby"), QStringLiteral("ActOsoby"));
    bar->addItem(shellIcon(ShellIcon::OldBook), QStringLiteral("Stara książka kancelaryjna"),
                 QStringLiteral("ActKsiazkaKancelaryjna"));
    bar->addItem(shellIcon(ShellIcon::Book), QStringLiteral("Książka kancelaryjna"),
                 QStringLiteral("ActKsiazkaKancelaryjna2"));
    bar->addGroup(QStringLiteral("Dodatki"));
    bar->addItem(shellIcon(ShellIcon::Forms), QStringLiteral("Formularze wydruków"), QStringLiteral("ActRaporty"));
    bar->addItem(shellIcon(ShellIcon::Tools), QStringLiteral("Narzędzia administracyjne"),
                 QStringLiteral("ActAdministracja"));
    bar->addItem(shellIcon(ShellIcon::List), QStringLiteral("Wykazy"), QStringLiteral("ActWykazy"));
    // The bar reports the clicked item's action name, which PasekModulowClick runs deferred.
    connect(bar, &ModuleBar::itemClicked, this, &TMain::PasekModulowClick);
}

void TMain::connectTableActions()
{
    auto veto = [this](const char* name, std::function<bool(TMain*, data::DataSet*)> run) {
        // All four names below are in the dataset map of makeTableAction, so the lookup finds a
        // dataset action.
        auto* a = tableAction(QString::fromLatin1(name));
        a->setBefore([this, run](data::DataSet* ds, bool& perform) {
            // perform is cleared before the TMain method runs: if the method throws, the operation
            // is skipped and the error is shown.
            perform = false;
            guarded([&] { perform = run(this, ds); });
        });
    };
    veto("ActDodaj", &TMain::recordAdd);
    veto("ActEdytuj", &TMain::recordEdit);
    veto("ActUsun", &TMain::recordDelete);
    veto("ActOdswiez", &TMain::recordRefresh);
}

controls::TDataSetExtAction* TMain::tableAction(const QString& name) const
{
    return qobject_cast<controls::TDataSetExtAction*>(m_byName.value(name));
}

int TMain::actionIndex(const QString& name) const
{
    QAction* a = m_byName.value(name);
    // -1 for an unknown name; otherwise the position in m_actions and in actionDefs.
    return a ? int(m_actions.indexOf(a)) : -1;
}

bool TMain::runAction(const QString& name)
{
    QAction* a = m_byName.value(name);
    if (!a) {
        Msg::error(NoActionText.arg(name));
        return false;
    }
    // A disabled QAction ignores trigger(), so the enabled states are brought up to date first.
    updateActions();
    a->trigger();
    return true;
}

void TMain::runActionDeferred(const QString& name)
{
    const int index = actionIndex(name);
    if (index < 0) {
        Msg::error(NoActionText.arg(name));
        return;
    }
    postActionByIndex(index);
}

void TMain::postActionByIndex(int index)
{
    // Queued, so the action runs after the current event handler has returned.
    QMetaObject::invokeMethod(
        this, [this, index] { runActionByIndex(index); }, Qt::QueuedConnection);
}

void TMain::executeCommand(int command, qint64 parameter)
{
    // Codes 1 to 9 open a record of that kind with the parameter as its id; 100 shows the start
    // panel; 101 runs the action whose index is the parameter; 102 brings the window forward. Any
    // other code is ignored.
    if (command >= 1 && command <= 9) {
        QMetaObject::invokeMethod(
            this, [this, command, parameter] { guarded([&] { openRecord(command, parameter); }); },
            Qt::QueuedConnection);
    } else if (command == 100) {
        runActionDeferred(QStringLiteral("ActPanelStartowy"));
    } else if (command == 101) {
        // The parameter is narrowed to int; an index outside m_actions is reported by
        // runActionByIndex.
        postActionByIndex(int(parameter));
    } else if (command == 102) {
        // Another start of the program: this copy comes to the front instead.
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    }
}

void TMain::openRecord(int kind, qint64 id)
{
    // Kinds 1 to 4 map to modules 13, 11, 12 and 14 (slot 0 is unused); for example, kind 2 with
    // id 57 looks for record 57 in module 11.
    static const int moduleOfKind[] = {0, 13, 11, 12, 14};
    if (kind < 1 || kind > 4)
        return; // types 5-9 name nothing
    const ModuleDescriptor* module = m_modules.find(moduleOfKind[kind]);
    if (!module)
        return;
    if (!m_services.recordExists(module->table, id)) {
        Msg::error(IdnNotFoundText);
        return;
    }
    // Switches modules through the registry so its right is checked. It also gives up if, after
    // running, the module is still not the current one (refused, or its panel did not load).
    if (m_module != module->number && (!m_commands.run(module->action) || m_module != module->number))
        return;
    // A guarded pointer, because the panel can be destroyed while the nested loop below runs.
    QPointer<TPanel> panel = m_panel;
    // The row may still be on its way: the grid is searched once it has all of them.
    if (panel && panel->isLoading()) {
        QEventLoop loop;
        connect(panel, &TPanel::loadingFinished, &loop, &QEventLoop::quit);
        connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
        // The loading flag is checked again just before the loop so that the loop is entered only
        // while loading is still under way.
        if (panel->isLoading())
            loop.exec();
    }
    // If the panel was destroyed or replaced during the wait, the request is dropped.
    if (!panel || panel != m_panel)
        return;
    // Found among the grid's rows: the module's editor opens on that row through recordEdit.
    if (panel->locateRecord(id)) {
        if (m_editors.has(module->number))
            recordEdit(panel->recordDataSet());
        return;
    }
    // Not among the grid's rows (a filter hides it): the card alone.
    if (m_editors.has(module->number))
        showCard(module->number, id);
}

void TMain::runActionByIndex(int index)
{
    // Guards both queued indexes (command 101) and direct calls.
    if (index < 0 || index >= m_actions.size()) {
        Msg::error(NoActionText.arg(index));
        return;
    }
    updateActions();
    m_actions.at(index)->trigger();
}

void TMain::updateActions()
{
    const int m = m_module;
    const bool table = isTableModule(m);
    // Envelope addressing is enabled in modules 11 to 14, 22 and 23; printing and publishing in
    // any table module (10 to 29).
    const bool envelopes = (m >= 11 && m <= 14) || m == 22 || m == 23;
    m_byName.value(QStringLiteral("ActDrukuj"))->setEnabled(table);
    m_byName.value(QStringLiteral("ActPublikuj"))->setEnabled(table);
    m_byName.value(QStringLiteral("ActAdresowanieKopert"))->setEnabled(envelopes);
    const bool oldBook = m_showOldBook;
    // The old-book command and its module bar item both follow the ShowOldKK setting.
    m_byName.value(QStringLiteral("ActKsiazkaKancelaryjna"))->setVisible(oldBook);
    if (ModuleBarItem* item = ui->PasekModulow->item(QStringLiteral("ActKsiazkaKancelaryjna")))
        item->setVisible(oldBook);
    for (QAction* a : m_actions)
        if (auto* t = qobject_cast<controls::TDataSetExtAction*>(a))
            t->updateEnabled();
}

void TMain::refreshSettings()
{
    // The setting may arrive as text or as another type, so the two cases are converted
    // differently.
    const QVariant oldBook = m_services.setting(QStringLiteral("ShowOldKK"), false);
    if (oldBook.typeId() == QMetaType::QString) {
        const QString s = oldBook.toString().trimmed();
        // For text, empty, "0", "F" and "false" in any case mean off; for example, " T " trims to
        // "T" and means on.
        m_showOldBook = !s.isEmpty() && s != u"0" && s != u"F" && s.compare(u"false", Qt::CaseInsensitive) != 0;
    } else {
        m_showOldBook = oldBook.toBool();
    }
    updateActions();
}

void TMain::updateEditActions()
{
    QWidget* focus = QApplication::focusWidget();
    // Connections are rebuilt only when focus moves; they make text and selection changes in the
    // focused editor re-run this method.
    if (focus != m_editTarget) {
        for (const auto& c : m_editConns)
            disconnect(c);
        m_editConns.clear();
        m_editTarget = focus;
        const EditTarget t = editTarget(focus);
        auto again = [this] { updateEditActions(); };
        if (t.line) {
            m_editConns << connect(t.line, &QLineEdit::selectionChanged, this, again)
                        << connect(t.line, &QLineEdit::textChanged, this, again);
        } else if (t.text) {
            m_editConns << connect(t.text, &QTextEdit::selectionChanged, this, again)
                        << connect(t.text, &QTextEdit::textChanged, this, again);
        } else if (t.plain) {
            m_editConns << connect(t.plain, &QPlainTextEdit::selectionChanged, this, again)
                        << connect(t.plain, &QPlainTextEdit::textChanged, this, again);
        }
    }
    // Evaluated on every call, not only on focus changes, so the states follow the focused
    // editor's current text and selection.
    const EditTarget t = editTarget(focus);
    bool undo = false, sel = false, writable = false, any = false;
    if (t.line) {
        undo = t.line->isUndoAvailable();
        sel = t.line->hasSelectedText();
        writable = !t.line->isReadOnly();
        any = !t.line->text().isEmpty();
    } else if (t.text) {
        undo = t.text->document()->isUndoAvailable();
        sel = t.text->textCursor().hasSelection();
        writable = !t.text->isReadOnly();
        any = !t.text->document()->isEmpty();
    } else if (t.plain) {
        undo = t.plain->document()->isUndoAvailable();
        sel = t.plain->textCursor().hasSelection();
        writable = !t.plain->isReadOnly();
        any = !t.plain->document()->isEmpty();
    }
    // Paste needs a writable text target and non-empty clipboard text.
    const bool paste = writable && (t.line || t.text || t.plain) && QApplication::clipboard() &&
                       !QApplication::clipboard()->text().isEmpty();
    // Undo, cut and clear need a writable editor; copy needs only a selection; select-all needs
    // any text.
    m_byName.value(QStringLiteral("ActCofnij"))->setEnabled(undo && writable);
    m_byName.value(QStringLiteral("ActWytnij"))->setEnabled(sel && writable);
    m_byName.value(QStringLiteral("ActKopiuj"))->setEnabled(sel);
    m_byName.value(QStringLiteral("ActWklej"))->setEnabled(paste);
    m_byName.value(QStringLiteral("ActWyczysc"))->setEnabled(sel && writable);
    m_byName.value(QStringLiteral("ActZaznaczWszystko"))->setEnabled(any);
}

// Panels and modules -----------------------------------------------------------------------------------

ModuleBar* TMain::moduleBar() const
{
    return ui->PasekModulow;
}
QString TMain::titleText() const
{
    return ui->Tytul->text();
}

TPanel* TMain::startPanel()
{
    // Built once and then kept: loadPanel is given freeOnUnload false for it, so it is never
    // deleted on unload.
    if (!m_startPanel) {
        const ModuleDescriptor* start = m_modules.find(1);
        TPanel* p = start && start->createPanel ? start->createPanel(this) : nullptr;
        // The placeholder is used when module 1 has no panel factory or the factory returns null.
        m_startPanel = p ? p : new PlainStartPanel(moduleName(1), this);
        m_startPanel->setParent(this);
        m_startPanel->hide();
    }
    return m_startPanel;
}

bool TMain::loadPanel(TPanel* panel, bool freeOnUnload, bool takeSize)
{
    if (m_panel) {
        // The current panel may refuse to close; nothing changes then, and the caller gets false.
        if (!m_panel->FormCloseQuery(qApp))
            return false;
        TPanel* old = m_panel;
        ProgramLog::add(QStringLiteral("Zwolnienie załadowanej formy: %1 (%2)").arg(old->caption(), old->objectName()));
        old->FormHide();
        old->FormClose();
        ui->PanelGlownyLayout->removeWidget(old);
        old->hide();
        // Reparenting keeps the widget alive after it leaves the layout, so a kept panel such as
        // the start panel can be shown again.
        old->setParent(this); // back to its own keeping, out of the central area
        ui->Tytul->clear();
        m_panel = nullptr;
        // Only panels loaded with freeOnUnload are deleted, and deleteLater defers it until
        // control returns to the event loop.
        if (m_freePanel)
            old->deleteLater();
        m_freePanel = false;
        m_helpKeyword.clear();
    }

    // Reset for every load; only a panel loaded with takeSize sets the area to its own size again.
    ui->FormArea->setFixedSize(0, 0);
    ui->BtnZamknijPanel->setVisible(panel && !panel->isStartPanel());
    ui->Tytul->clear();
    ui->IkonaTytulu->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(16, 16));

    if (panel) {
        ProgramLog::add(QStringLiteral("Załadowanie formy: %1 (%2)").arg(panel->caption(), panel->objectName()));
        ui->Tytul->setText(panel->caption());
        if (!panel->icon().isNull())
            ui->IkonaTytulu->setPixmap(panel->icon().pixmap(16, 16));
        if (!panel->helpKeyword().isEmpty())
            m_helpKeyword = panel->helpKeyword();
        panel->setParent(ui->PanelGlowny);
        // takeSize fixes the panel at its designed size in the top-left corner; otherwise it fills
        // the grid cell.
        if (takeSize) {
            const QSize size = panel->size();
            panel->setFixedSize(size);
            ui->FormArea->setFixedSize(size);
            ui->PanelGlownyLayout->addWidget(panel, 0, 0, Qt::AlignLeft | Qt::AlignTop);
        } else {
            ui->PanelGlownyLayout->addWidget(panel, 0, 0);
        }
        panel->show();
        m_panel = panel;
        // m_panel and the ownership flag are set before FormShow, so code run from FormShow
        // already sees the new panel.
        m_freePanel = freeOnUnload;
        panel->FormShow();
    } else {
        // Loading no panel also leaves every module and closes the main queries.
        selectModule(0);
        m_services.closeMainQueries();
    }
    updateActions();
    return true;
}

void TMain::selectModule(int module)
{
    m_module = module;
    m_table = module == 0 ? QString() : moduleTable(module);
    // Module 0 has no table and no help keyword; a module with table X gets the keyword "ModX".
    m_helpKeyword = m_table.isEmpty() ? QString() : QStringLiteral("Mod") + m_table;
    ui->PasekModulow->clearHighlight();
    // Only table modules are highlighted on the module bar.
    if (isTableModule(module))
        ui->PasekModulow->highlight(moduleAction(module));
    updateActions();
}

QString TMain::moduleName(int module) const
{
    const ModuleDescriptor* d = m_modules.find(module);
    return d ? d->name : QString();
}

QString TMain::moduleTable(int module) const
{
    const ModuleDescriptor* d = m_modules.find(module);
    return d ? d->table : QString();
}

QString TMain::moduleAction(int module) const
{
    const ModuleDescriptor* d = m_modules.find(module);
    return d ? d->action : QString();
}

void TMain::openModule(int module, bool checkRight)
{
    const ModuleDescriptor* d = m_modules.find(module);
    // A module without its panel, or refused, leaves the user where he was.
    if (!d || !d->createPanel) {
        Msg::information(NotAvailableText);
        return;
    }
    // A refusal throws AccessDenied for the guarded caller to report; administration-tools rights
    // get their own message.
    if (checkRight && !d->openRight.grantedTo(m_permissions, m_commands.loggedIn(), m_module))
        throw data::AccessDenied(d->openRight.kind == Right::Kind::AdministrationTools ? data::AccessText::adminRequired
                                                                                       : denied);
    // The current panel is unloaded first; if it refuses, the user stays where he was.
    if (!loadPanel(nullptr, false, false))
        return;
    // Owned here until loadPanel accepts it; on failure the unique_ptr deletes it.
    std::unique_ptr<TPanel> panel(d->createPanel(ui->PanelGlowny));
    if (!panel) {
        Msg::information(NotAvailableText);
        return;
    }
    selectModule(module);
    panel->setCaption(d->name);
    if (!d->helpKeyword.isEmpty())
        panel->setHelpKeyword(d->helpKeyword);
    // Only modules with a valid query get a grid layout file in the program folder and a main
    // query.
    if (d->query.isValid()) {
        panel->setGridLayoutFile(QDir(m_services.programDir()).filePath(d->gridFile()));
        m_services.defineMainQuery(*d, panel.get());
    }
    // The lists keep the size they were designed in.
    if (loadPanel(panel.get(), true, module == 61))
        panel.release();
}

void TMain::BtnZamknijPanelClick()
{
    // Closing the panel means returning to the start panel; errors are reported through guarded.
    guarded([this] { ActPanelStartowyExecute(); });
}

void TMain::PasekModulowClick(const QString& actionName)
{
    // The highlight is cleared now; selectModule sets it again once a table module has opened.
    ui->PasekModulow->clearHighlight();
    // Deferred, so the module bar's click handling finishes before the command runs.
    runActionDeferred(actionName);
}

// Commands -------------------------------------------------------------------------------------------

void TMain::ActCofnijExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line)
        t.line->undo();
    else if (t.text)
        t.text->undo();
    else if (t.plain)
        t.plain->undo();
}

void TMain::ActWytnijExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line)
        t.line->cut();
    else if (t.text)
        t.text->cut();
    else if (t.plain)
        t.plain->cut();
}

void TMain::ActKopiujExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line)
        t.line->copy();
    else if (t.text)
        t.text->copy();
    else if (t.plain)
        t.plain->copy();
}

void TMain::ActWklejExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line)
        t.line->paste();
    else if (t.text)
        t.text->paste();
    else if (t.plain)
        t.plain->paste();
}

void TMain::ActWyczyscExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line)
        t.line->del();
    else if (t.text)
        t.text->textCursor().removeSelectedText();
    else if (t.plain)
        t.plain->textCursor().removeSelectedText();
}

void TMain::ActZaznaczWszystkoExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line)
        t.line->selectAll();
    else if (t.text)
        t.text->selectAll();
    else if (t.plain)
        t.plain->selectAll();
}

void TMain::ActPanelStartowyExecute()
{
    TPanel* start = startPanel();
    // The start panel is already shown, so nothing is reloaded.
    if (m_panel == start)
        return;
    // Unloading first means a refusal leaves the current panel in place; the start panel is then
    // loaded as a kept panel and module 1 selected.
    if (!loadPanel(nullptr, false, false))
        return;
    loadPanel(start, false, false);
    selectModule(1);
}

void TMain::ActEMailExecute()
{
    QString to;
    // An address is looked up only in modules 11 to 14, for the current record with a positive id;
    // otherwise the mailto link has no recipient.
    if (m_module >= 11 && m_module <= 14 && m_panel) {
        const qint64 id = m_panel->currentId();
        if (id > 0)
            to = m_services.recordEMail(m_table, id);
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(to);
    openExternal(url, QStringLiteral("wiadomość e-mail"));
}

void TMain::ActZakonczExecute()
{
    close();
}

void TMain::ActKsiazkaAdresowaExecute()
{
    AddressBook book(m_services, this);
    book.exec();
}

void TMain::ActPomocExecute()
{
    showHelp(m_helpKeyword.isEmpty() ? QStringLiteral("index") : m_helpKeyword);
}

void TMain::ActSamouczekExecute()
{
    const bool show = !ui->PanelSamouczka->isVisible();
    ui->PanelSamouczka->setVisible(show);
    // The checked state is set only if the action is checkable; createActions does not make it so.
    if (QAction* a = action(QStringLiteral("ActSamouczek")); a && a->isCheckable())
        a->setChecked(show);
    // The new state is stored for the workstation, matching the wizard's TutorialVisible setting.
    m_services.setWorkstationFlag(QStringLiteral("TutorialVisible"), show);
    if (show) {
        showTutorialContents();
        ui->Samouczek->setFocus();
    }
}

void TMain::showTutorialContents()
{
    const QString contents = QDir(m_services.programDir()).filePath(QStringLiteral("Samouczek/tutorial.htm"));
    if (QFileInfo::exists(contents)) {
        // The source is cleared first so that the contents page is loaded again even when it is
        // already the current source.
        ui->Samouczek->setSource(QUrl());
        ui->Samouczek->setSource(QUrl::fromLocalFile(contents));
    } else {
        ui->Samouczek->clear();
    }
}

QUrl TMain::tutorialSource() const
{
    return ui->Samouczek->source();
}

// Links of the tutorial: program actions by name ("action:ActOsoby"), other lessons in the panel,
// files that are not pages (PDF, films) in their own program, web and e-mail on the desktop.
void TMain::SamouczekAnchorClicked(const QUrl& link)
{
    if (link.scheme() == u"action") {
        // An "action:ActOsoby" link runs the action named by its path, "ActOsoby", after this
        // handler returns.
        runActionDeferred(link.path());
        return;
    }
    // Relative links are resolved against the page currently shown.
    const QUrl url = ui->Samouczek->source().resolved(link);
    if (url.isLocalFile()) {
        const QString file = url.toLocalFile();
        const QString suffix = QFileInfo(file).suffix().toLower();
        static const QStringList pages = {QStringLiteral("htm"), QStringLiteral("html"), QStringLiteral("xml"),
                                          QStringLiteral("css")};
        // A missing file only warns; pages with the listed suffixes stay in the panel, and any
        // other file opens in its own program.
        if (!QFileInfo::exists(file))
            Msg::warning(QStringLiteral("Nie można odnaleźć pliku: %1").arg(QDir::toNativeSeparators(file)));
        else if (pages.contains(suffix))
            ui->Samouczek->setSource(url);
        else
            openExternal(url, QStringLiteral("plik"));
        if (ui->PanelSamouczka->isVisible())
            ui->Samouczek->setFocus();
        return;
    }
    // Any non-local link opens outside; only the wording of a failure message depends on the
    // scheme.
    openExternal(url,
                 url.scheme() == u"mailto" ? QStringLiteral("wiadomość e-mail") : QStringLiteral("stronę internetową"));
}

void TMain::ActFAQExecute()
{
    showHelp(QStringLiteral("faq"));
}

void TMain::ActZglosBladExecute()
{
    QString version = QCoreApplication::applicationVersion();
    QStringList parts = version.split(u'.', Qt::SkipEmptyParts);
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    const QString shortVersion = parts.mid(0, 3).join(u'.');
    const QString programDir = m_services.programDir();
    ErrorReportFacts f;
    f.operatingSystem = ErrorReport::operatingSystem();
    f.memory = ErrorReport::memory();
    f.installDir = QDir::toNativeSeparators(programDir);
    f.dataDir = QDir::toNativeSeparators(m_services.dataDir());
    f.disk = ErrorReport::disk(programDir);
    f.version = parts.mid(0, 4).join(u'.');
    try {
        // Both queries need a working connection and may throw; the fields are then left empty.
        f.engineVersion = m_services.engineVersion();
        f.databaseName = m_services.databaseName();
    } catch (const std::exception&) {
        // Without a working connection the report says so through its defaults.
        f.engineVersion.clear();
        f.databaseName.clear();
    }
    const QString subject = ErrorReport::subject(ProductName, shortVersion);
    const QString body = ErrorReport::body(f, ProgramLog::text());
    // Without a mail program the report can still be sent: the whole message goes to the clipboard.
    openExternal(ErrorReport::mailto(m_services.supportAddress(), subject, body), QStringLiteral("wiadomość e-mail"),
                 QStringLiteral("Do: %1\nTemat: %2\n\n%3").arg(m_services.supportAddress(), subject, body));
}

bool TMain::openExternal(const QUrl& url, const QString& what, const QString& text)
{
    // Delegates to the shared helper, which opens the URL through the services; the optional text
    // is what the caller offers for the clipboard when nothing can open the URL.
    return shell::openExternal([this](const QUrl& u) { return m_services.openUrl(u); }, url, what, text);
}

void TMain::ActBrevloExecute()
{
    const QString dir = m_services.programDir();
    const QString exe = QDir(dir).filePath(QStringLiteral("Brevlo"));
    // The assistant must be an executable file named Brevlo in the program folder.
    if (!QFileInfo(exe).isExecutable()) {
        Msg::warning(QStringLiteral("Nie znaleziono programu %1.").arg(QDir::toNativeSeparators(exe)));
        return;
    }
    // One argument, no shell: the name needs no quoting and no password travels on the command line.
    m_services.startProgram(exe, {QStringLiteral("/db=") + m_services.databaseName()}, dir);
}

// Services ---------------------------------------------------------------------------------------------

void TMain::showUser()
{
    // Status panel 0 shows the logged-in user's name after a leading space.
    setStatusText(0, QStringLiteral(" ") + m_permissions.userName());
}

void TMain::setStatusText(int panel, const QString& text)
{
    // Indexes outside the four panels are ignored.
    if (panel >= 0 && panel < m_statusPanels.size())
        m_statusPanels.at(panel)->setText(text);
}

QString TMain::statusText(int panel) const
{
    return panel >= 0 && panel < m_statusPanels.size() ? m_statusPanels.at(panel)->text() : QString();
}

void TMain::showAlert(const QString& text)
{
    m_alertLabel->setText(text);
    m_alert->adjustSize();
    // Placed after adjustSize so the position uses the size the new text needs; resizeEvent places
    // it again.
    placeAlert();
    m_alert->show();
    m_alert->raise();
    // Each call restarts the 5-second timer, so a new alert gets its full time.
    m_alertTimer->start();
}

void TMain::hideAlert()
{
    m_alertTimer->stop();
    m_alert->hide();
}

QString TMain::alertText() const
{
    // Empty while the alert is hidden, even if the label still holds old text.
    return m_alert->isVisible() ? m_alertLabel->text() : QString();
}

void TMain::placeAlert()
{
    // The alert sits 8 pixels from the right edge and 8 above the status bar. For example, in an
    // 800×600 window with a 20-pixel status bar and a 300×60 alert, it moves to x=492, y=512.
    const int bottom = height() - (statusBar() ? statusBar()->height() : 0) - 8;
    m_alert->move(width() - m_alert->width() - 8, bottom - m_alert->height());
}

void TMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (m_alert && m_alert->isVisible())
        placeAlert();
}

namespace {

// The help pages built into the program, copied once into the private temporary folder so the
// browser can open them and follow their links. Empty when they cannot be written.
QString builtInHelpFolder()
{
    // The cached folder is reused while it exists on disk; if it has been deleted, the pages are
    // copied again.
    static QString folder;
    if (!folder.isEmpty() && QFileInfo::exists(folder))
        return folder;
    initResources();
    const QString temp = Paths::tempDir();
    if (temp.isEmpty())
        return {};
    const QDir target(QDir(temp).filePath(QStringLiteral("help")));
    if (!target.exists() && !QDir().mkpath(target.path()))
        return {};
    const QDir pages(QStringLiteral(":/help"));
    for (const QString& name : pages.entryList(QDir::Files)) {
        const QString to = target.filePath(name);
        // Files already present are not overwritten; any failed copy returns empty and leaves the
        // folder uncached, so the next call tries again.
        if (!QFileInfo::exists(to) && !QFile::copy(pages.filePath(name), to))
            return {};
    }
    folder = target.path();
    return folder;
}

} // namespace

void TMain::showHelp(const QString& topic)
{
    // Topics are help keywords: letters and digits only, so they always name a file of the folder.
    static const QRegularExpression keyword(QStringLiteral("^[A-Za-z0-9]+$"));
    QStringList names;
    // A topic that is not a plain keyword is dropped, and "index" always follows as the fallback.
    if (keyword.match(topic).hasMatch())
        names << topic;
    names << QStringLiteral("index");
    // Pages installed beside the program come before the built-in ones.
    const QString installed = QDir(m_services.programDir()).filePath(QStringLiteral("help"));
    // Each folder tries the topic and then "index" before the next folder is searched, so the
    // installed index page is found before a built-in topic page.
    for (const QString& folder : {installed, builtInHelpFolder()}) {
        if (folder.isEmpty())
            continue;
        for (const QString& name : std::as_const(names)) {
            const QString file = QDir(folder).filePath(name + QStringLiteral(".html"));
            if (QFileInfo::exists(file)) {
                THelpWindow::showPage(file, this)->setLinkOpener([this](const QUrl& u) {
                    return m_services.openUrl(u);
                });
                return;
            }
        }
    }
    // The warning names the topic's file in the installed folder, even when the topic was not a
    // valid keyword.
    Msg::warning(QStringLiteral("Nie można odnaleźć pliku pomocy: %1")
                     .arg(QDir(installed).filePath(topic + QStringLiteral(".html"))));
}

namespace {

struct SchemeColours {
    QColor barTop, barBottom; // toolbars and the menu bar, top to bottom
    QColor moduleBar, group, groupText;
    QColor menuSelection, menuFrame;
    QColor closeButton; // the title bar's close button; invalid: the style's own
};

SchemeColours schemeColours(TMain::ColourScheme scheme, const QPalette& pal)
{
    // Button face and highlight come from the application palette; the selection colour is shared
    // by the three 2003 schemes.
    const QColor face = pal.color(QPalette::Button);
    const QColor caption = pal.color(QPalette::Highlight);
    const QColor selection(0xFF, 0xEE, 0xC2);
    switch (scheme) {
    case TMain::ColourScheme::Office2003Blue:
        return {QColor(0xE3, 0xEF, 0xFF),
                QColor(0x7B, 0xA2, 0xE7),
                face,
                face,
                pal.color(QPalette::ButtonText),
                selection,
                QColor(0x00, 0x00, 0x80),
                caption};
    case TMain::ColourScheme::Office2003Olive:
        return {QColor(0xF4, 0xF7, 0xDE),        QColor(0xB7, 0xC6, 0x91),
                QColor(0xD9, 0xE0, 0xB8),        QColor(0xD9, 0xE0, 0xB8),
                pal.color(QPalette::ButtonText), selection,
                QColor(0x3F, 0x5D, 0x38),        caption};
    case TMain::ColourScheme::Office2003Silver:
        return {QColor(0xF3, 0xF3, 0xF7),        QColor(0x99, 0x98, 0xB5),
                QColor(0xE0, 0xDF, 0xE9),        QColor(0xE0, 0xDF, 0xE9),
                pal.color(QPalette::ButtonText), selection,
                QColor(0x4B, 0x4B, 0x6F),        caption};
    case TMain::ColourScheme::OfficeXP: break;
    }
    // The OfficeXP case and any other value: a white-to-face bar gradient, a dark module bar, a
    // lightened highlight for selection, and an invalid close-button colour that leaves the
    // style's own button.
    return {Qt::white,
            face,
            pal.color(QPalette::Dark),
            pal.color(QPalette::Dark),
            pal.color(QPalette::HighlightedText),
            caption.lighter(170),
            caption,
            {}};
}

QString gradient(const QColor& top, const QColor& bottom)
{
    // A top-to-bottom gradient in style-sheet syntax, with both stops written as #rrggbb.
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(top.name(), bottom.name());
}

} // namespace

TMain::ColourScheme TMain::colourSchemeFromSetting(const QVariant& value)
{
    static const QStringList names = {QStringLiteral("OfficeXP"), QStringLiteral("Office2003Blue"),
                                      QStringLiteral("Office2003Olive"), QStringLiteral("Office2003Silver")};
    const QString text = value.toString().trimmed();
    for (int i = 0; i < names.size(); ++i)
        if (text.compare(names.at(i), Qt::CaseInsensitive) == 0)
            return ColourScheme(i);
    bool ok = false;
    const int n = text.toInt(&ok);
    // A number selects by position: "2" gives Office2003Olive, while "7" or any other text falls
    // back to OfficeXP.
    return ok && n >= 0 && n < names.size() ? ColourScheme(n) : ColourScheme::OfficeXP;
}

void TMain::applyColourScheme()
{
    // With no stored value the scheme is OfficeXP.
    applyColourScheme(colourSchemeFromSetting(m_services.setting(ColourSchemeSetting, QStringLiteral("OfficeXP"))));
}

// The bars stop following the system theme: their colours come from the scheme, built on the
// application's palette so that the Office XP look keeps the desktop's button face.
void TMain::applyColourScheme(ColourScheme scheme)
{
    m_scheme = scheme;
    const QPalette pal = QApplication::palette();
    const SchemeColours c = schemeColours(scheme, pal);
    const QString barBackground = gradient(c.barTop, c.barBottom);

    for (QToolBar* tb : m_toolBars) {
        QPalette p = tb->palette();
        // The palette is set next to the style sheet so that widgets drawn from the palette, such
        // as buttons, use the bar's bottom colour.
        p.setColor(QPalette::Window, c.barBottom);
        p.setColor(QPalette::Button, c.barBottom);
        tb->setPalette(p);
        tb->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; }").arg(barBackground));
    }

    // %1 is the bar gradient, %2 the selection fill, %3 the selection frame and %4 the palette's
    // dark colour for menu borders, disabled text and separators.
    const QString menus =
        QStringLiteral("QMenuBar { background: %1; }"
                       "QMenuBar::item { background: transparent; padding: 3px 8px; }"
                       "QMenuBar::item:selected { background: %2; border: 1px solid %3; }"
                       "QMenu { background: white; border: 1px solid %4; }"
                       "QMenu::item { padding: 3px 24px 3px 28px; border: 1px solid transparent; }"
                       "QMenu::item:selected { background: %2; border: 1px solid %3; color: black; }"
                       "QMenu::item:disabled { color: %4; }"
                       "QMenu::separator { height: 1px; background: %4; margin: 2px 4px 2px 28px; }")
            .arg(barBackground, c.menuSelection.name(), c.menuFrame.name(), pal.color(QPalette::Dark).name());
    menuBar()->setStyleSheet(menus);

    ui->PasekModulow->setColour(c.moduleBar, c.group, c.groupText);

    // The panel title bar uses the palette's highlight colours whatever the scheme.
    QPalette title = ui->PasekTytulu->palette();
    title.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    title.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
    ui->PasekTytulu->setPalette(title);
    // An empty style sheet, in the OfficeXP case, returns the close button to the style's own
    // look.
    ui->BtnZamknijPanel->setStyleSheet(c.closeButton.isValid()
                                           ? QStringLiteral("QToolButton { background: %1; border: 1px solid %1; }"
                                                            "QToolButton:hover { border: 1px solid %2; }"
                                                            "QToolButton:pressed { background: %3; }")
                                                 .arg(c.closeButton.name(), pal.color(QPalette::HighlightedText).name(),
                                                      c.closeButton.darker(120).name())
                                           : QString());
}

// Linked cards ---------------------------------------------------------------------------------------

void TMain::openLinkedCard(const QString& table, qint64 id)
{
    const ModuleDescriptor* module = m_modules.findByTable(table);
    // A table that belongs to no table module becomes module 0, which the other overload ignores
    // without a message.
    openLinkedCard(module && module->isTableModule() ? module->number : 0, id);
}

void TMain::openLinkedCard(int module, qint64 id)
{
    guarded([&] {
        // An id of zero or less means the current entry has no linked card.
        if (id <= 0) {
            Msg::information(NoLinkedCardText);
            return;
        }
        // A card of the current module is already at hand in its own editor.
        if (module == m_module || !isTableModule(module))
            return;
        // The card is shown only to a user who may open its module.
        if (!m_permissions.modulePermission(module, Operation::Open)) {
            // Opening another module's card needs that module's open right; showCard also checks
            // the edit right.
            Msg::error(denied);
            return;
        }
        if (!m_editors.has(module)) {
            Msg::information(NotAvailableText);
            return;
        }
        if (!m_services.recordExists(moduleTable(module), id)) {
            Msg::error(CardNotFoundText);
            return;
        }
        showCard(module, id);
    });
}

bool TMain::showCard(int module, qint64 id)
{
    // The edit right is needed even to show the card, because the record is put into edit mode
    // below.
    if (!m_permissions.modulePermission(module, Operation::Edit)) {
        Msg::error(denied);
        return false;
    }
    // The card of the module shown is reused (as the grid's own commands do); another module's is
    // made for this once.
    browse::ModuleEditor* editor = m_panel && m_module == module ? m_panel->moduleEditor() : nullptr;
    std::unique_ptr<browse::ModuleEditor> own;
    if (!editor) {
        // A fresh editor belongs to own and is destroyed when this method returns.
        own = m_editors.create(module, this);
        editor = own.get();
    }
    // The record is loaded only when an editor exists; a null dataset is reported as a card not
    // found.
    data::DataSet* ds = editor ? m_services.loadRecord(moduleTable(module), id) : nullptr;
    if (!editor || !ds) {
        Msg::error(editor ? CardNotFoundText : NotAvailableText);
        return false;
    }
    if (!editor->dataSet())
        editor->setDataSet(ds);
    ds->edit();
    const bool ok = editor->execModal();
    // Any edit the modal editor left open is cancelled, so nothing stays half-edited after it
    // closes.
    if (ds->isEditing())
        ds->cancel();
    return ok;
}

void TMain::ApplicationEventsException(const std::exception& e)
{
    const QString text = errorText(e);
    // Every reported exception is logged first and then shown to the user.
    ProgramLog::add(QStringLiteral("WYJĄTEK: ") + text);
    Msg::error(text);
}

void TMain::guarded(const std::function<void()>& f)
{
    try {
        // Exceptions derived from std::exception are caught here, so command handlers need no try
        // blocks of their own.
        f();
    } catch (const std::exception& e) {
        ApplicationEventsException(e);
    }
}

void TMain::closeEvent(QCloseEvent* e)
{
    bool allowed = false;
    // The close goes ahead only if the panel was unloaded; an exception leaves allowed false,
    // which also keeps the window open.
    guarded([&] { allowed = loadPanel(nullptr, false, false); });
    if (!allowed) {
        e->ignore();
        return;
    }
    // A failing disconnect is reported, but the window still closes.
    guarded([this] { m_services.disconnect(); });
    e->accept();
}

void TMain::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The open card stays in front of the window.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this && modal->isVisible()) {
            modal->raise();
            modal->activateWindow();
        }
    }
}

} // namespace valdrin::shell
