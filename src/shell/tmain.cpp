#include "shell/tmain.h"
#include "shell/commandqueue.h"
#include "shell/thelpwindow.h"

#include "controls/datasetactions.h"
#include "register/modulequery.h"
#include "platform/clock.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/programlog.h"
#include "shell/errorreport.h"
#include "shell/icons.h"
#include "shell/modulebar.h"
#include "shell/panel.h"
#include "shell/shellhooks.h"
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
    Q_INIT_RESOURCE(resources);
}

namespace valdrin::shell {

using data::AccessText::denied;
using data::Flag;
using data::Operation;

namespace {

const QString NoActionText = QStringLiteral("Akcja %1 nie istnieje.");
const QString DeleteManyText =
    QStringLiteral("Operacja usunięcia jest nieodwracalna.\nCzy na pewno trwale usunąć kartę %1 z %2 zaznaczonych?");
const QString DeleteOneText =
    QStringLiteral("Operacja usunięcia jest nieodwracalna. %1\nCzy na pewno trwale usunąć tę kartę?");
const QString NoLinkedCardText = QStringLiteral("Żadna karta nie jest powiązana z bieżącym wpisem.");
const QString CardNotFoundText =
    QStringLiteral("Karta nie została znaleziona. Prawdopodobna przyczyna: Usunięcie karty.");

const QString FormsDirName = QStringLiteral("Formularze wydruków");
const QString NewFormsQuestion = QStringLiteral(
    "Dostępne są nowe i zaktualizowane formularze wydruków pism i dokumentów. Czy zainstalować je teraz?");
const QString BackupAlert = QStringLiteral("Trwa tworzenie kopii zapasowej starych formularzy w pliku:\n%1");
const QString BackupFailedQuestion = QStringLiteral(
    "Nie udało się wykonać kopii zapasowej i wprzyszłości nie będzie możliwości przywrócenia starych formularzy. "
    "Czy mimo to kontynuować instalację?");
const QString InstallAlert = QStringLiteral("Instalowanie nowych formularzy wydruków. Proszę czekać...");
const QString AutostartLog = QStringLiteral("Automatyczna instalacja formularzy wydruków: %1");

enum class Tb { None, Edit, Standard, Table, Help };

// Standard icon, drawn icon, or none.
struct IconRef {
    int standard = -1;
    int drawn = -1;
};
constexpr IconRef std_(QStyle::StandardPixmap p) { return {int(p), -1}; }
constexpr IconRef drawn(ShellIcon i) { return {-1, int(i)}; }

// The action list: every command of the window, in menu order.
struct ActionDef {
    const char* name;
    const char* caption;
    const char* menu;     // nullptr: in no menu
    const char* shortcut; // portable text of QKeySequence
    Tb toolBar;
    IconRef icon;
    void (TMain::*handler)();
    const char* menuCaption = nullptr; // when the menu item reads differently
};

const QList<ActionDef>& actionDefs()
{
    static const QList<ActionDef> defs = {
        {"ActPanelStartowy", "Panel &startowy", "Start", nullptr, Tb::None, std_(QStyle::SP_DirHomeIcon), &TMain::ActPanelStartowyExecute},
        {"ActEMail", "Wyślij wiadomość &e-mail", "Start", nullptr, Tb::Standard, drawn(ShellIcon::Mail), &TMain::ActEMailExecute},
        {"ActDrukuj", "&Drukuj...", "Start", "Ctrl+P", Tb::Standard, drawn(ShellIcon::Printer), &TMain::ActDrukujExecute},
        {"ActAdresowanieKopert", "&Adresowanie kopert", "Start", "Alt+A", Tb::Standard, drawn(ShellIcon::Envelope), &TMain::ActAdresowanieKopertExecute},
        {"ActPublikuj", "&Publikuj...", "Start", "Alt+P", Tb::Standard, drawn(ShellIcon::Publish), &TMain::ActPublikujExecute},
        {"ActOpcje", "Ustawienia i &konfiguracja", "Start", "Alt+K", Tb::Standard, drawn(ShellIcon::Tools), &TMain::ActOpcjeExecute},
        {"ActZakoncz", "Za&kończ", "Start", nullptr, Tb::None, std_(QStyle::SP_DialogCloseButton), &TMain::ActZakonczExecute},

        {"ActCofnij", "C&ofnij", "Edycja", "Ctrl+Z", Tb::Edit, std_(QStyle::SP_ArrowBack), &TMain::ActCofnijExecute},
        {"ActWytnij", "Wyt&nij", "Edycja", "Ctrl+X", Tb::Edit, {}, &TMain::ActWytnijExecute},
        {"ActKopiuj", "&Kopiuj", "Edycja", "Ctrl+C", Tb::Edit, {}, &TMain::ActKopiujExecute},
        {"ActWklej", "Wkl&ej", "Edycja", "Ctrl+V", Tb::Edit, {}, &TMain::ActWklejExecute},
        {"ActWyczysc", "&Wyczyść", "Edycja", "Del", Tb::Edit, std_(QStyle::SP_LineEditClearButton), &TMain::ActWyczyscExecute},
        {"ActZaznaczWszystko", "Z&aznacz wszystko", "Edycja", "Ctrl+A", Tb::None, {}, &TMain::ActZaznaczWszystkoExecute},

        {"ActDomyZakonne", "&Domy zakonne", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::House), &TMain::ActDomyZakonneExecute},
        {"ActWspolnoty", "&Wspólnoty", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::Community), &TMain::ActWspolnotyExecute},
        {"ActOsoby", "&Osoby", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::Person), &TMain::ActOsobyExecute},
        {"ActRodziny", "&Rodziny", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::Family), &TMain::ActRodzinyExecute},
        {"ActKsiazkaKancelaryjna2", "&Książka kancelaryjna", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::Book), &TMain::ActKsiazkaKancelaryjna2Execute},
        {"ActKsiazkaKancelaryjna", "Stara książka kancelaryjna", "Zgromadzenie", nullptr, Tb::None, drawn(ShellIcon::OldBook), &TMain::ActKsiazkaKancelaryjnaExecute},

        {"ActRaporty", "&Raporty i wydruki", "Dodatki", nullptr, Tb::None, drawn(ShellIcon::Forms), &TMain::ActRaportyExecute, "&Formularze wydruków"},
        {"ActAdministracja", "Narzędzia &administracyjne", "Dodatki", nullptr, Tb::None, drawn(ShellIcon::Tools), &TMain::ActAdministracjaExecute},
        {"ActWykazy", "Wykazy", nullptr, nullptr, Tb::None, drawn(ShellIcon::List), &TMain::ActWykazyExecute},

        {"ActEksport", "&Eksport danych", "Narzędzia", nullptr, Tb::None, {}, nullptr},
        {"ActImport", "&Import danych", "Narzędzia", nullptr, Tb::None, {}, &TMain::ActImportExecute},
        {"ActKsiazkaAdresowa", "&Książka adresowa", "Narzędzia", nullptr, Tb::None, {}, &TMain::ActKsiazkaAdresowaExecute},
        {"ActSlowniki", "&Słowniki", "Narzędzia", nullptr, Tb::None, std_(QStyle::SP_FileDialogDetailedView), &TMain::ActSlownikiExecute},
        {"ActZmianaHasla", "Zmiana &hasła", "Narzędzia", nullptr, Tb::None, {}, &TMain::ActZmianaHaslaExecute},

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

        {"ActPomoc", "Centrum pomo&cy", "Pomoc", "F1", Tb::Help, std_(QStyle::SP_DialogHelpButton), &TMain::ActPomocExecute},
        {"ActSamouczek", "&Samouczek", "Pomoc", "Alt+F1", Tb::Help, std_(QStyle::SP_MessageBoxInformation), &TMain::ActSamouczekExecute},
        {"ActFAQ", "&Najczęściej zadawane pytania", "Pomoc", nullptr, Tb::None, {}, &TMain::ActFAQExecute},
        {"ActZglosBlad", "Zgłoszenie błędu", "Pomoc", nullptr, Tb::None, {}, &TMain::ActZglosBladExecute},
        {"ActInternet", "Valdrin w Internecie", "Pomoc", nullptr, Tb::None, {}, &TMain::ActInternetExecute},
        {"ActWebUpdate", "&Aktualizacja programu", "Pomoc", nullptr, Tb::None, {}, &TMain::ActWebUpdateExecute},
        {"ActOProgramie", "&O programie", "Pomoc", nullptr, Tb::None, {}, &TMain::ActOProgramieExecute},

        {"ActDostosujEdytor", "Dostosuj edytor", nullptr, "Ctrl+Shift+Alt+F12", Tb::None, {}, &TMain::ActDostosujEdytorExecute},
        {"ActBrevlo", "Asystent tworzenia formularzy", nullptr, nullptr, Tb::None, {}, &TMain::ActBrevloExecute},
        {"ActDaneParafii", "D&ane parafii", nullptr, nullptr, Tb::None, {}, nullptr},
        {"ActWyslijDo", "&Wyślij do...", nullptr, nullptr, Tb::None, {}, nullptr},
    };
    return defs;
}

controls::TDataSetExtAction* makeTableAction(const QString& name, QObject* parent)
{
    using namespace controls;
    static const QHash<QString, DataSetOperation> ops = {
        {"ActPierwszy", DataSetOperation::First},  {"ActPoprzedni", DataSetOperation::Prior},
        {"ActNastepny", DataSetOperation::Next},   {"ActOstatni", DataSetOperation::Last},
        {"ActDodaj", DataSetOperation::Insert},    {"ActUsun", DataSetOperation::Delete},
        {"ActEdytuj", DataSetOperation::Edit},     {"ActZatwiedz", DataSetOperation::Post},
        {"ActAnuluj", DataSetOperation::Cancel},   {"ActOdswiez", DataSetOperation::Refresh},
    };
    const auto it = ops.constFind(name);
    return it == ops.cend() ? nullptr : new TDataSetExtAction(*it, parent);
}

// Built-in names of the modules, used when the database's module list is not at hand.
QString builtInModuleName(int module)
{
    switch (module) {
    case 1: return QStringLiteral("Panel startowy");
    case 11: return QStringLiteral("Domy zakonne");
    case 12: return QStringLiteral("Wspólnoty");
    case 13: return QStringLiteral("Osoby");
    case 14: return QStringLiteral("Rodziny");
    case 21: return QStringLiteral("Formularze wydruków");
    case 22: return QStringLiteral("Książka kancelaryjna");
    case 23: return QStringLiteral("Stara książka kancelaryjna");
    case 51: return QStringLiteral("Narzędzia administracyjne");
    case 61: return QStringLiteral("Wykazy");
    }
    return {};
}

bool isTableModule(int m) { return m >= 10 && m < 30; }

// The start panel used until the real one is registered.
class PlainStartPanel : public TPanel {
public:
    explicit PlainStartPanel(QWidget* parent)
        : TPanel(parent)
    {
        setObjectName(QStringLiteral("TPanelStartowy"));
        setCaption(builtInModuleName(1));
    }
    bool isStartPanel() const override { return true; }
};

// Standard edit commands on the focused control.
struct EditTarget {
    QLineEdit* line = nullptr;
    QTextEdit* text = nullptr;
    QPlainTextEdit* plain = nullptr;
};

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

TMain::TMain(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::TMain)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Main"));
    m_commands.setCurrentModule([this] { return m_module; });
    setWindowTitle(Caption);
    ui->IkonaTytulu->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(16, 16));
    ui->BtnZamknijPanel->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    ui->BtnZamknijSamouczek->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    QFont titleFont = ui->Tytul->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    ui->Tytul->setFont(titleFont);
    ui->FormArea->setFixedSize(0, 0);

    createActions();
    createMenus();
    createToolBars();
    createStatusBar();
    createModuleBar();
    connectTableActions();

    connect(ui->BtnZamknijPanel, &QToolButton::clicked, this, &TMain::BtnZamknijPanelClick);
    connect(ui->BtnZamknijSamouczek, &QToolButton::clicked, this, [this] { ui->PanelSamouczka->hide(); });
    connect(ui->BtnWstecz, &QToolButton::clicked, ui->Samouczek, &QTextBrowser::backward);
    connect(ui->BtnDalej, &QToolButton::clicked, ui->Samouczek, &QTextBrowser::forward);
    connect(ui->BtnSpisTresci, &QToolButton::clicked, this, [this] {
        if (hooks().tutorialHome)
            ui->Samouczek->setSource(hooks().tutorialHome());
        else
            ui->Samouczek->home();
    });
    // Links of the tutorial are handled here: program actions by name, the rest in the browser.
    connect(ui->Samouczek, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.scheme() == u"action")
            runActionDeferred(url.path());
        else if (url.isRelative() || url.isLocalFile())
            ui->Samouczek->setSource(url);
        else
            openExternal(url, url.scheme() == u"mailto" ? QStringLiteral("wiadomość e-mail") : QStringLiteral("stronę internetową"));
    });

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
    m_alertTimer->setInterval(5000);
    connect(m_alertTimer, &QTimer::timeout, this, &TMain::hideAlert);

    m_focusConn = connect(qApp, &QApplication::focusChanged, this, [this] {
        updateEditActions();
        for (QAction* a : m_actions)
            if (auto* t = qobject_cast<controls::TDataSetExtAction*>(a))
                t->updateEnabled();
    });
    controls::TDataSetExtAction::setFallback([this]() -> data::DataSet* {
        return m_panel ? m_panel->recordDataSet() : nullptr;
    });

    showUser();
    updateActions();
    updateEditActions();
    ui->BtnZamknijPanel->hide();
}

TMain::~TMain()
{
    // Focus moves while the widgets go away; the handlers must not see a half-destroyed window.
    disconnect(m_focusConn);
    for (const auto& c : m_editConns)
        disconnect(c);
    controls::TDataSetExtAction::setFallback({});
    delete ui;
}

// Actions -------------------------------------------------------------------------------------------

void TMain::createActions()
{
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
        a->setStatusTip(QString(a->text()).remove(u'&'));
        addAction(a); // shortcuts of actions in no menu work as well
        // A command registered by its feature runs in place of the window's own handler.
        if (d.handler || !qobject_cast<controls::TDataSetExtAction*>(a)) {
            const auto handler = d.handler;
            connect(a, &QAction::triggered, this, [this, handler, name] {
                guarded([&] {
                    if (m_commands.has(name))
                        m_commands.run(name);
                    else if (handler)
                        (this->*handler)();
                    else
                        m_commands.run(name); // says that the feature is not available
                });
            });
        }
        m_actions.append(a);
        m_byName.insert(name, a);
    }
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
    for (int w : {200, 125, 60, 50}) {
        auto* l = new QLabel(ui->StatusBar);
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
    connect(bar, &ModuleBar::itemClicked, this, &TMain::PasekModulowClick);
}

void TMain::connectTableActions()
{
    auto veto = [this](const char* name, std::function<bool(TMain*, data::DataSet*)> run) {
        auto* a = tableAction(QString::fromLatin1(name));
        a->setBefore([this, run](data::DataSet* ds, bool& perform) {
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
    return a ? int(m_actions.indexOf(a)) : -1;
}

bool TMain::runAction(const QString& name)
{
    QAction* a = m_byName.value(name);
    if (!a) {
        Msg::error(NoActionText.arg(name));
        return false;
    }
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
    QMetaObject::invokeMethod(this, [this, index] { runActionByIndex(index); }, Qt::QueuedConnection);
}

void TMain::executeCommand(int command, qint64 parameter)
{
    if (command >= 1 && command <= 9) {
        QMetaObject::invokeMethod(
            this,
            [this, command, parameter] {
                guarded([&] {
                    if (hooks().openRecord)
                        hooks().openRecord(command, parameter);
                    else
                        Msg::information(NotAvailableText);
                });
            },
            Qt::QueuedConnection);
    } else if (command == 100) {
        runActionDeferred(QStringLiteral("ActPanelStartowy"));
    } else if (command == 101) {
        postActionByIndex(int(parameter));
    }
    // Every command wakes the window up.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TMain::runActionByIndex(int index)
{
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
    const bool envelopes = (m >= 11 && m <= 14) || m == 22 || m == 23;
    m_byName.value(QStringLiteral("ActDrukuj"))->setEnabled(table);
    m_byName.value(QStringLiteral("ActPublikuj"))->setEnabled(table);
    m_byName.value(QStringLiteral("ActAdresowanieKopert"))->setEnabled(envelopes);
    const bool oldBook = m_showOldBook;
    m_byName.value(QStringLiteral("ActKsiazkaKancelaryjna"))->setVisible(oldBook);
    if (ModuleBarItem* item = ui->PasekModulow->item(QStringLiteral("ActKsiazkaKancelaryjna")))
        item->setVisible(oldBook);
    for (QAction* a : m_actions)
        if (auto* t = qobject_cast<controls::TDataSetExtAction*>(a))
            t->updateEnabled();
}

void TMain::refreshSettings()
{
    m_showOldBook = shellFlag(QStringLiteral("ShowOldKK"));
    updateActions();
}

void TMain::updateEditActions()
{
    QWidget* focus = QApplication::focusWidget();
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
    const bool paste = writable && (t.line || t.text || t.plain) && QApplication::clipboard() &&
                       !QApplication::clipboard()->text().isEmpty();
    m_byName.value(QStringLiteral("ActCofnij"))->setEnabled(undo && writable);
    m_byName.value(QStringLiteral("ActWytnij"))->setEnabled(sel && writable);
    m_byName.value(QStringLiteral("ActKopiuj"))->setEnabled(sel);
    m_byName.value(QStringLiteral("ActWklej"))->setEnabled(paste);
    m_byName.value(QStringLiteral("ActWyczysc"))->setEnabled(sel && writable);
    m_byName.value(QStringLiteral("ActZaznaczWszystko"))->setEnabled(any);
}

// Panels and modules -----------------------------------------------------------------------------------

ModuleBar* TMain::moduleBar() const { return ui->PasekModulow; }
QString TMain::titleText() const { return ui->Tytul->text(); }

TPanel* TMain::startPanel()
{
    if (!m_startPanel) {
        TPanel* p = hooks().createStartPanel ? hooks().createStartPanel(this) : nullptr;
        m_startPanel = p ? p : new PlainStartPanel(this);
        m_startPanel->setParent(this);
        m_startPanel->hide();
    }
    return m_startPanel;
}

bool TMain::loadPanel(TPanel* panel, bool freeOnUnload, bool takeSize)
{
    if (m_panel) {
        if (!m_panel->FormCloseQuery(qApp))
            return false;
        TPanel* old = m_panel;
        ProgramLog::add(QStringLiteral("Zwolnienie załadowanej formy: %1 (%2)").arg(old->caption(), old->objectName()));
        old->FormHide();
        old->FormClose();
        ui->PanelGlownyLayout->removeWidget(old);
        old->hide();
        old->setParent(this); // back to its own keeping, out of the central area
        ui->Tytul->clear();
        m_panel = nullptr;
        if (m_freePanel)
            old->deleteLater();
        m_freePanel = false;
        m_helpKeyword.clear();
    }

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
        m_freePanel = freeOnUnload;
        panel->FormShow();
    } else {
        selectModule(0);
        if (hooks().closeMainQueries)
            hooks().closeMainQueries();
    }
    updateActions();
    return true;
}

void TMain::selectModule(int module)
{
    if (isTableModule(module) && !(m_formInstallationOpens && module == 21))
        m_permissions.checkModuleOpen(module);
    m_module = module;
    m_table = module == 0 ? QString() : moduleTable(module);
    m_helpKeyword = m_table.isEmpty() ? QString() : QStringLiteral("Mod") + m_table;
    ui->PasekModulow->clearHighlight();
    if (isTableModule(module))
        ui->PasekModulow->highlight(moduleAction(module));
    updateActions();
}

QString TMain::moduleName(int module) const
{
    const QString name = hooks().moduleName ? hooks().moduleName(module) : QString();
    return name.isEmpty() ? builtInModuleName(module) : name;
}

QString TMain::moduleTable(int module) const
{
    const QString table = hooks().moduleTable ? hooks().moduleTable(module) : QString();
    return table.isEmpty() ? data::moduleQuery(module).table : table;
}

QString TMain::moduleAction(int module) const
{
    const QString action = hooks().moduleAction ? hooks().moduleAction(module) : QString();
    return action.isEmpty() ? data::moduleQuery(module).action : action;
}

void TMain::openModule(int module, bool takeSize, const QString& helpKeyword)
{
    // A panel registered in the module table comes first; the old hook serves the rest.
    const ModuleDescriptor* descriptor = m_modules.find(module);
    const bool registered = descriptor && descriptor->createPanel;
    if (!registered && !hooks().createModulePanel) {
        Msg::information(NotAvailableText);
        return;
    }
    // Refuse before the current panel goes away, so that a refused module leaves the user where he was.
    if (isTableModule(module) && !(m_formInstallationOpens && module == 21))
        m_permissions.checkModuleOpen(module);
    if (!loadPanel(nullptr, false, false))
        return;
    std::unique_ptr<TPanel> panel(registered ? descriptor->createPanel(ui->PanelGlowny)
                                             : hooks().createModulePanel(module, ui->PanelGlowny));
    if (!panel) {
        Msg::information(NotAvailableText);
        return;
    }
    selectModule(module);
    panel->setCaption(moduleName(module));
    if (!helpKeyword.isEmpty())
        panel->setHelpKeyword(helpKeyword);
    const data::ModuleQuery query = data::moduleQuery(module);
    if (query.isValid()) {
        panel->setGridLayoutFile(QDir(programDir()).filePath(query.gridFile));
        if (hooks().defineMainQuery)
            hooks().defineMainQuery(query, panel.get());
    }
    if (loadPanel(panel.get(), true, takeSize))
        panel.release();
}

void TMain::BtnZamknijPanelClick()
{
    guarded([this] { ActPanelStartowyExecute(); });
}

void TMain::PasekModulowClick(const QString& actionName)
{
    ui->PasekModulow->clearHighlight();
    runActionDeferred(actionName);
}

// Record commands -------------------------------------------------------------------------------------

bool TMain::routesToPanel(data::DataSet* dataSet) const
{
    return m_panel && dataSet == m_panel->recordDataSet();
}

bool TMain::recordAdd(data::DataSet* dataSet)
{
    if (!routesToPanel(dataSet))
        return true;
    if (!m_permissions.modulePermission(m_module, Operation::Add)) {
        Msg::error(denied);
        return false;
    }
    if (m_panel->isTablePanel() && !m_panel->mayAdd())
        return false;
    m_panel->addRecord();
    if (m_panel)
        m_panel->updateCounters();
    return false;
}

bool TMain::recordEdit(data::DataSet* dataSet)
{
    if (!routesToPanel(dataSet))
        return true;
    const qint64 id = m_panel->currentId();
    if (id <= 0)
        return recordAdd(dataSet);
    // Changing a record needs the edit right of the module.
    if (!m_permissions.modulePermission(m_module, Operation::Edit)) {
        Msg::error(denied);
        return false;
    }
    if (!m_panel->mayEdit(id))
        return false;
    m_panel->editRecord(id);
    if (m_panel)
        m_panel->updateCounters();
    return false;
}

bool TMain::recordDelete(data::DataSet* dataSet)
{
    const bool routed = routesToPanel(dataSet);
    if (!m_permissions.modulePermission(m_module, Operation::Delete)) {
        Msg::error(denied);
        return false;
    }
    if (!routed || !m_panel->isTablePanel()) {
        // Any other panel or dataset: the dataset deletes through its own write protocol.
        return Msg::ask(DeleteOneText.arg(QString()), Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning, Msg::No) ==
               Msg::Yes;
    }
    const qint64 id = m_panel->currentId();
    if (id <= 0)
        return false;
    const QList<qint64> selected = m_panel->selectedIds();
    if (selected.size() > 1)
        deleteSelected(selected);
    else
        deleteOne(id, m_panel->cardSummary());
    if (m_panel)
        m_panel->updateCounters();
    return false;
}

void TMain::deleteSelected(const QList<qint64>& ids)
{
    QPointer<TPanel> panel = m_panel;
    const int n = int(ids.size());
    bool yesToAll = false;
    QString failure;
    panel->beginDeleting();
    for (int i = n - 1; i >= 0 && panel; --i) {
        Msg::Button b = Msg::Yes;
        if (!yesToAll)
            b = Msg::ask(DeleteManyText.arg(i + 1).arg(n), Msg::Yes | Msg::No | Msg::Cancel | Msg::YesToAll | Msg::NoToAll,
                         Msg::Kind::Warning, Msg::No);
        if (b == Msg::Cancel || b == Msg::NoToAll)
            break;
        if (b == Msg::No)
            continue;
        if (b == Msg::YesToAll)
            yesToAll = true;
        if (!panel->mayDelete(ids.at(i)))
            continue;
        try {
            panel->deleteRecord(ids.at(i));
        } catch (const std::exception& e) {
            // The row stays in the grid; what was deleted before it is committed below.
            failure = errorText(e);
            break;
        }
    }
    if (!panel)
        return;
    try {
        panel->finishDeleting(true);
    } catch (const std::exception& e) {
        panel->finishDeleting(false);
        failure = errorText(e);
    }
    if (!failure.isEmpty()) {
        ProgramLog::add(QStringLiteral("WYJĄTEK: ") + failure);
        Msg::error(failure);
    }
}

void TMain::deleteOne(qint64 id, const QString& summary)
{
    const Msg::Button b =
        Msg::ask(DeleteOneText.arg(summary), Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning, Msg::No);
    if (b != Msg::Yes || !m_panel->mayDelete(id))
        return;
    m_panel->beginDeleting();
    QString failure;
    try {
        m_panel->deleteRecord(id);
        m_panel->finishDeleting(true);
    } catch (const std::exception& e) {
        failure = errorText(e);
        m_panel->finishDeleting(false);
    }
    if (!failure.isEmpty()) {
        ProgramLog::add(QStringLiteral("WYJĄTEK: ") + failure);
        Msg::error(failure);
    }
}

bool TMain::recordRefresh(data::DataSet* dataSet)
{
    bool perform = true;
    if (routesToPanel(dataSet)) {
        m_panel->refreshRecords();
        perform = false;
    }
    if (hooks().resetLookups)
        hooks().resetLookups();
    return perform;
}

// Commands -------------------------------------------------------------------------------------------

void TMain::ActCofnijExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line) t.line->undo();
    else if (t.text) t.text->undo();
    else if (t.plain) t.plain->undo();
}

void TMain::ActWytnijExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line) t.line->cut();
    else if (t.text) t.text->cut();
    else if (t.plain) t.plain->cut();
}

void TMain::ActKopiujExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line) t.line->copy();
    else if (t.text) t.text->copy();
    else if (t.plain) t.plain->copy();
}

void TMain::ActWklejExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line) t.line->paste();
    else if (t.text) t.text->paste();
    else if (t.plain) t.plain->paste();
}

void TMain::ActWyczyscExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line) t.line->del();
    else if (t.text) t.text->textCursor().removeSelectedText();
    else if (t.plain) t.plain->textCursor().removeSelectedText();
}

void TMain::ActZaznaczWszystkoExecute()
{
    const EditTarget t = editTarget(QApplication::focusWidget());
    if (t.line) t.line->selectAll();
    else if (t.text) t.text->selectAll();
    else if (t.plain) t.plain->selectAll();
}

void TMain::ActPanelStartowyExecute()
{
    TPanel* start = startPanel();
    if (m_panel == start)
        return;
    if (!loadPanel(nullptr, false, false))
        return;
    loadPanel(start, false, false);
    selectModule(1);
}

void TMain::ActEMailExecute()
{
    QString to;
    if (m_module >= 11 && m_module <= 14 && m_panel && hooks().recordEMail) {
        const qint64 id = m_panel->currentId();
        if (id > 0)
            to = hooks().recordEMail(m_table, id).trimmed();
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(to);
    openExternal(url, QStringLiteral("wiadomość e-mail"));
}

void TMain::ActDrukujExecute()
{
    if (!m_permissions.modulePermission(m_module, Operation::Print)) {
        Msg::error(denied);
        return;
    }
    runHook(hooks().print);
}

void TMain::ActAdresowanieKopertExecute()
{
    if (!m_permissions.has(Flag::Koperty)) {
        Msg::error(denied);
        return;
    }
    runHook(hooks().envelopes);
}

void TMain::ActPublikujExecute()
{
    if (!m_permissions.modulePermission(m_module, Operation::Publish))
        return;
    runHook(hooks().publish);
}

void TMain::ActOpcjeExecute()
{
    if (!m_permissions.has(Flag::Ustawienia)) {
        Msg::error(denied);
        return;
    }
    runHook(hooks().options);
}

void TMain::ActZakonczExecute() { close(); }

void TMain::ActDomyZakonneExecute() { openModule(11); }
void TMain::ActWspolnotyExecute() { openModule(12); }
void TMain::ActOsobyExecute() { openModule(13); }
void TMain::ActRodzinyExecute() { openModule(14); }
void TMain::ActKsiazkaKancelaryjna2Execute() { openModule(22); }
void TMain::ActKsiazkaKancelaryjnaExecute() { openModule(23); }
void TMain::ActRaportyExecute() { openModule(21); }

void TMain::ActAdministracjaExecute()
{
    if (!m_permissions.mayUseAdministrationTools()) {
        Msg::error(data::AccessText::adminRequired);
        return;
    }
    openModule(51, false, QStringLiteral("ModNarzedzia"));
}

void TMain::ActWykazyExecute() { openModule(61, true, QStringLiteral("ModWykazy")); }

void TMain::ActImportExecute()
{
    if (!m_permissions.has(Flag::Eksport)) {
        Msg::error(denied);
        return;
    }
    runHook(hooks().importData);
}

void TMain::ActKsiazkaAdresowaExecute() { runHook(hooks().addressBook); }

void TMain::ActSlownikiExecute()
{
    if (!m_permissions.has(Flag::Slowniki)) {
        Msg::error(denied);
        return;
    }
    runHook(hooks().dictionaries);
}

void TMain::ActZmianaHaslaExecute()
{
    if (m_permissions.userId() > 0)
        runHook(hooks().changePassword);
}

void TMain::ActPomocExecute() { showHelp(m_helpKeyword.isEmpty() ? QStringLiteral("index") : m_helpKeyword); }

void TMain::ActSamouczekExecute()
{
    const bool show = !ui->PanelSamouczka->isVisible();
    ui->PanelSamouczka->setVisible(show);
    if (show && ui->Samouczek->source().isEmpty() && hooks().tutorialHome)
        ui->Samouczek->setSource(hooks().tutorialHome());
}

void TMain::ActFAQExecute() { showHelp(QStringLiteral("faq")); }

void TMain::ActZglosBladExecute()
{
    QString version = QCoreApplication::applicationVersion();
    QStringList parts = version.split(u'.', Qt::SkipEmptyParts);
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    const QString shortVersion = parts.mid(0, 3).join(u'.');
    ErrorReportFacts f;
    f.operatingSystem = ErrorReport::operatingSystem();
    f.memory = ErrorReport::memory();
    f.installDir = QDir::toNativeSeparators(programDir());
    f.dataDir = hooks().dataDir ? QDir::toNativeSeparators(hooks().dataDir()) : QString();
    f.disk = ErrorReport::disk(programDir());
    f.version = parts.mid(0, 4).join(u'.');
    try {
        if (hooks().engineVersion)
            f.engineVersion = hooks().engineVersion();
        if (hooks().databaseName)
            f.databaseName = hooks().databaseName();
    } catch (const std::exception&) {
        // Without a working connection the report says so through its defaults.
        f.engineVersion.clear();
        f.databaseName.clear();
    }
    const QString subject = ErrorReport::subject(ProductName, shortVersion);
    const QString body = ErrorReport::body(f, ProgramLog::text());
    // Without a mail program the report can still be sent: the whole message goes to the clipboard.
    openExternal(ErrorReport::mailto(hooks().supportAddress, subject, body), QStringLiteral("wiadomość e-mail"),
                 QStringLiteral("Do: %1\nTemat: %2\n\n%3").arg(hooks().supportAddress, subject, body));
}

void TMain::ActInternetExecute() { runHook(hooks().internet); }
void TMain::ActWebUpdateExecute() { runHook(hooks().webUpdate); }
void TMain::ActOProgramieExecute() { runHook(hooks().about); }
void TMain::ActDostosujEdytorExecute() { runHook(hooks().customiseEditor); }

void TMain::ActBrevloExecute()
{
    const QString dir = programDir();
    const QString exe = QDir(dir).filePath(QStringLiteral("Brevlo"));
    if (!QFileInfo(exe).isExecutable())
        return;
    const QString db = hooks().databaseName ? hooks().databaseName() : QString();
    // One argument, no shell: the name needs no quoting and no password travels on the command line.
    startProgram(exe, {QStringLiteral("/db=") + db}, dir);
}

// Services ---------------------------------------------------------------------------------------------

void TMain::showUser()
{
    setStatusText(0, QStringLiteral(" ") + m_permissions.userName());
}

void TMain::setStatusText(int panel, const QString& text)
{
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
    placeAlert();
    m_alert->show();
    m_alert->raise();
    m_alertTimer->start();
}

void TMain::hideAlert()
{
    m_alertTimer->stop();
    m_alert->hide();
}

QString TMain::alertText() const
{
    return m_alert->isVisible() ? m_alertLabel->text() : QString();
}

void TMain::placeAlert()
{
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
    if (keyword.match(topic).hasMatch())
        names << topic;
    names << QStringLiteral("index");
    // Pages installed beside the program come before the built-in ones.
    const QString installed = QDir(programDir()).filePath(QStringLiteral("help"));
    for (const QString& folder : {installed, builtInHelpFolder()}) {
        if (folder.isEmpty())
            continue;
        for (const QString& name : std::as_const(names)) {
            const QString file = QDir(folder).filePath(name + QStringLiteral(".html"));
            if (QFileInfo::exists(file)) {
                THelpWindow::showPage(file, this);
                return;
            }
        }
    }
    Msg::warning(QStringLiteral("Nie można odnaleźć pliku pomocy: %1").arg(QDir(installed).filePath(topic + QStringLiteral(".html"))));
}

namespace {

struct SchemeColours {
    QColor barTop, barBottom;       // toolbars and the menu bar, top to bottom
    QColor moduleBar, group, groupText;
    QColor menuSelection, menuFrame;
    QColor closeButton;             // the title bar's close button; invalid: the style's own
};

SchemeColours schemeColours(TMain::ColourScheme scheme, const QPalette& pal)
{
    const QColor face = pal.color(QPalette::Button);
    const QColor caption = pal.color(QPalette::Highlight);
    const QColor selection(0xFF, 0xEE, 0xC2);
    switch (scheme) {
    case TMain::ColourScheme::Office2003Blue:
        return {QColor(0xE3, 0xEF, 0xFF), QColor(0x7B, 0xA2, 0xE7), face, face, pal.color(QPalette::ButtonText),
                selection, QColor(0x00, 0x00, 0x80), caption};
    case TMain::ColourScheme::Office2003Olive:
        return {QColor(0xF4, 0xF7, 0xDE), QColor(0xB7, 0xC6, 0x91), QColor(0xD9, 0xE0, 0xB8), QColor(0xD9, 0xE0, 0xB8),
                pal.color(QPalette::ButtonText), selection, QColor(0x3F, 0x5D, 0x38), caption};
    case TMain::ColourScheme::Office2003Silver:
        return {QColor(0xF3, 0xF3, 0xF7), QColor(0x99, 0x98, 0xB5), QColor(0xE0, 0xDF, 0xE9), QColor(0xE0, 0xDF, 0xE9),
                pal.color(QPalette::ButtonText), selection, QColor(0x4B, 0x4B, 0x6F), caption};
    case TMain::ColourScheme::OfficeXP:
        break;
    }
    return {Qt::white, face, pal.color(QPalette::Dark), pal.color(QPalette::Dark), pal.color(QPalette::HighlightedText),
            caption.lighter(170), caption, {}};
}

QString gradient(const QColor& top, const QColor& bottom)
{
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(top.name(), bottom.name());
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
    return ok && n >= 0 && n < names.size() ? ColourScheme(n) : ColourScheme::OfficeXP;
}

void TMain::applyColourScheme()
{
    applyColourScheme(colourSchemeFromSetting(shellSetting(ColourSchemeSetting, QStringLiteral("OfficeXP"))));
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
        p.setColor(QPalette::Window, c.barBottom);
        p.setColor(QPalette::Button, c.barBottom);
        tb->setPalette(p);
        tb->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; }").arg(barBackground));
    }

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

    QPalette title = ui->PasekTytulu->palette();
    title.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    title.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
    ui->PasekTytulu->setPalette(title);
    ui->BtnZamknijPanel->setStyleSheet(
        c.closeButton.isValid()
            ? QStringLiteral("QToolButton { background: %1; border: 1px solid %1; }"
                             "QToolButton:hover { border: 1px solid %2; }"
                             "QToolButton:pressed { background: %3; }")
                  .arg(c.closeButton.name(), pal.color(QPalette::HighlightedText).name(), c.closeButton.darker(120).name())
            : QString());
}

// Linked cards ---------------------------------------------------------------------------------------

void TMain::openLinkedCard(const QString& table, qint64 id)
{
    int module = 0;
    for (const data::ModuleQuery& q : data::moduleQueries())
        if (isTableModule(q.module) && moduleTable(q.module).compare(table, Qt::CaseInsensitive) == 0)
            module = q.module;
    openLinkedCard(module, id);
}

void TMain::openLinkedCard(int module, qint64 id)
{
    guarded([&] {
        if (id <= 0) {
            Msg::information(NoLinkedCardText);
            return;
        }
        // A card of the current module is already at hand in its own editor.
        if (module == m_module || !isTableModule(module))
            return;
        // The card is shown only to a user who may open its module.
        if (!m_permissions.modulePermission(module, Operation::Open)) {
            Msg::error(denied);
            return;
        }
        if (!hooks().loadRecord || !hooks().createEditor) {
            Msg::information(NotAvailableText);
            return;
        }
        if (!hooks().loadRecord(module, id)) {
            Msg::error(CardNotFoundText);
            return;
        }
        QPointer<QDialog> editor = hooks().createEditor(module, this);
        if (!editor) {
            Msg::information(NotAvailableText);
            return;
        }
        editor->setWindowTitle(moduleName(module));
        editor->setWindowModality(Qt::ApplicationModal);
        editor->exec();
        delete editor.data();
    });
}

// Print forms of the installation ------------------------------------------------------------------

void TMain::scheduleAutostartForms()
{
    if (m_autostartScheduled)
        return;
    m_autostartScheduled = true;
    QTimer::singleShot(1000, this, &TMain::installAutostartForms);
}

void TMain::installAutostartForms()
{
    if (m_autostartDone)
        return;
    m_autostartDone = true;

    const QString formsDir = QDir(programDir()).filePath(FormsDirName);
    QStringList packages;
    QSet<QString> seen;
    const QFileInfoList found = QDir(QDir(formsDir).filePath(QStringLiteral("Autostart")))
                                    .entryInfoList({QStringLiteral("*.cva")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& f : found) {
        const QString canonical = f.canonicalFilePath();
        if (!canonical.isEmpty() && !seen.contains(canonical)) {
            seen.insert(canonical);
            packages << f.absoluteFilePath();
        }
    }
    if (packages.isEmpty())
        return;

    // Only a user who may move forms in and out of the register installs them; the rights granted
    // below are the ones the print-forms module asks for, not a way round the user's own.
    if (!m_permissions.has(Flag::Eksport) && !m_permissions.isAdministrator()) {
        ProgramLog::add(AutostartLog.arg(QStringLiteral("pominięta, użytkownik nie ma uprawnień do eksportu danych")));
        return;
    }

    // An unknown count is taken as a register with forms: they are backed up before anything changes.
    qint64 forms = -1;
    try {
        if (hooks().tableRowCount)
            forms = hooks().tableRowCount(QStringLiteral("Raporty"));
        else
            ProgramLog::add(AutostartLog.arg(QStringLiteral("nie można policzyć formularzy (brak modułu danych)")));
    } catch (const std::exception& e) {
        ProgramLog::add(AutostartLog.arg(errorText(e)));
    }
    const bool hadForms = forms != 0;
    if (hadForms && Msg::ask(NewFormsQuestion, Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Question, Msg::Yes) != Msg::Yes)
        return;

    {
        // The installation runs with the user's own rights; only its own opening of the print-forms
        // module is allowed beside them (installForms). Commands of other copies wait until it is over.
        ModalWork busy;
        try {
            installForms(formsDir, packages, hadForms);
        } catch (const std::exception& e) {
            ProgramLog::add(AutostartLog.arg(errorText(e)));
        }
    }
    hideAlert();
    try {
        ActPanelStartowyExecute();
    } catch (const std::exception& e) {
        ProgramLog::add(AutostartLog.arg(errorText(e)));
    }
}

void TMain::installForms(const QString& formsDir, const QStringList& packages, bool backUp)
{
    // The installation's own permission (the export right, checked before): it opens the print-forms
    // module whatever the user's module rights. Only for this call; no right of the user is raised.
    m_formInstallationOpens = true;
    try {
        openModule(21);
    } catch (...) {
        m_formInstallationOpens = false;
        throw;
    }
    m_formInstallationOpens = false;
    QPointer<TPanel> panel = m_panel;
    if (m_module != 21 || !panel) {
        ProgramLog::add(AutostartLog.arg(QStringLiteral("nie można otworzyć modułu formularzy wydruków")));
        return;
    }
    if (panel->isLoading()) {
        QEventLoop loop;
        connect(panel, &TPanel::loadingFinished, &loop, &QEventLoop::quit);
        connect(panel, &QObject::destroyed, &loop, &QEventLoop::quit);
        if (panel->isLoading())
            loop.exec();
    }
    if (!panel)
        return;

    if (backUp) {
        const QString backup = QDir(formsDir).filePath(
            QStringLiteral("Kopia formularzy (%1)%2")
                .arg(Clock::now().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")), QStringLiteral(".cva")));
        showAlert(BackupAlert.arg(QDir::toNativeSeparators(backup)));
        bool written = false;
        try {
            written = hooks().exportPrintForms && hooks().exportPrintForms(backup) && QFileInfo(backup).isFile();
        } catch (const std::exception& e) {
            ProgramLog::add(AutostartLog.arg(errorText(e)));
        }
        if (!written) {
            ProgramLog::add(AutostartLog.arg(QStringLiteral("nie udało się zapisać kopii zapasowej %1").arg(backup)));
            if (Msg::ask(BackupFailedQuestion, Msg::Yes | Msg::No, Msg::Kind::Question, Msg::No) != Msg::Yes)
                return;
        }
    }

    for (const QString& package : packages) {
        showAlert(InstallAlert);
        bool installed = false;
        try {
            installed = hooks().importPrintFormPackage && hooks().importPrintFormPackage(package);
        } catch (const std::exception& e) {
            ProgramLog::add(AutostartLog.arg(errorText(e)));
        }
        ProgramLog::add(AutostartLog.arg(installed ? QStringLiteral("zainstalowano %1").arg(package)
                                                   : QStringLiteral("nie udało się zainstalować %1").arg(package)));
    }
}

void TMain::ApplicationEventsException(const std::exception& e)
{
    const QString text = errorText(e);
    ProgramLog::add(QStringLiteral("WYJĄTEK: ") + text);
    Msg::error(text);
}

void TMain::guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        ApplicationEventsException(e);
    }
}

void TMain::closeEvent(QCloseEvent* e)
{
    bool allowed = false;
    guarded([&] { allowed = loadPanel(nullptr, false, false); });
    if (!allowed) {
        e->ignore();
        return;
    }
    if (hooks().disconnect)
        guarded([] { hooks().disconnect(); });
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
