/*
 * Modal editor for filter criteria, shown as an HTML page whose links carry commands. dispatchLink
 * routes each command to a method that changes m_criteria, usually through the condition editor,
 * and then re-renders the page. Criteria can be saved to and opened from XML files, and the
 * history folder keeps what was accepted with OK; opened files and history entries are checked
 * against the field tree before they replace the current criteria. run creates the dialog and
 * calls initialise, which builds the tree and empty criteria; after OK, whereText gives the SQL
 * condition.
 */
#include "browse/tfiltereditor.h"

#include "browse/tfilterfieldeditor.h"
#include "dataset/dataset.h"
#include "register/tdane.h"
#include "platform/clock.h"
#include "platform/codec1250.h"
#include "platform/errortext.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/savename.h"
#include "platform/programlog.h"
#include "shell/panel.h"
#include "shell/tmain.h"

#include "ui_tfiltereditor.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSaveFile>
#include <QTextBrowser>
#include <QUrl>

namespace valdrin::browse {

using data::filter::Criteria;

namespace {

// The page in the code page it declares; characters the code page lacks become references.
QByteArray pageBytes(const QString& html)
{
    // A character with no Windows-1250 byte (win1250Byte below zero) becomes a decimal reference:
    // an arrow U+2192 becomes &#8594;. References are plain ASCII, so the conversion loses
    // nothing.
    QString out;
    out.reserve(html.size());
    for (const QChar c : html) {
        if (win1250Byte(c.unicode()) < 0)
            out += QStringLiteral("&#%1;").arg(c.unicode());
        else
            out += c;
    }
    return toWin1250(out);
}

} // namespace

TFilterEditor::TFilterEditor(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TFilterEditor)
    , m_fieldEditor(new TFilterFieldEditor(this))
{
    ui->setupUi(this);
    // The first pane of the splitter takes three parts of any extra space, the second one part.
    ui->Podzial->setStretchFactor(0, 3);
    ui->Podzial->setStretchFactor(1, 1);
    connect(ui->BtnOK, &QPushButton::clicked, this, &TFilterEditor::BtnOKClick);
    connect(ui->BtnAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->BtnZapisz, &QToolButton::clicked, this, &TFilterEditor::BtnZapiszClick);
    connect(ui->BtnOtworz, &QToolButton::clicked, this, &TFilterEditor::BtnOtworzClick);
    connect(ui->BtnPomoc, &QToolButton::clicked, this, &TFilterEditor::BtnPomocClick);
    connect(ui->Przegladarka, &QTextBrowser::anchorClicked, this, &TFilterEditor::dispatchLink);
    connect(ui->Historia, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { openHistory(ui->Historia->row(item)); });

    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MenuHistorii"));
    QAction* open = menu->addAction(QStringLiteral("&Otwórz"));
    open->setObjectName(QStringLiteral("HistoriaOtworz"));
    QAction* rename = menu->addAction(QStringLiteral("&Zmień nazwę"));
    rename->setObjectName(QStringLiteral("HistoriaZmienNazwe"));
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("&Wyczyść historię"));
    clear->setObjectName(QStringLiteral("HistoriaWyczysc"));
    QAction* refresh = menu->addAction(QStringLiteral("O&dśwież"));
    refresh->setObjectName(QStringLiteral("HistoriaOdswiez"));
    // Open and rename act on the list's current row, not on the point that was clicked.
    connect(open, &QAction::triggered, this, [this] { openHistory(ui->Historia->currentRow()); });
    connect(rename, &QAction::triggered, this, [this] { renameHistory(ui->Historia->currentRow()); });
    connect(clear, &QAction::triggered, this, &TFilterEditor::clearHistory);
    connect(refresh, &QAction::triggered, this, &TFilterEditor::refreshHistory);
    connect(ui->Historia, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(ui->Historia->viewport()->mapToGlobal(p)); });

    // The dialogs run through replaceable function members. These defaults run the condition
    // editor modally, ask for a title (nullopt on cancel) and show file dialogs that start in the
    // program folder.
    execFieldEditor = [](TFilterFieldEditor& e) { return e.exec() == QDialog::Accepted; };
    askTitle = [this](const QString& current) -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Zmiana tytułu"), QStringLiteral("Tytuł"),
                                                   QLineEdit::Normal, current, &ok);
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    chooseFile = [this](bool save) {
        if (save)
            return QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz"), Paths::programDir(),
                                                QStringLiteral("XML (*.xml)"));
        return QFileDialog::getOpenFileName(this, QStringLiteral("Otwórz"), Paths::programDir(),
                                            QStringLiteral("XML (*.xml)"));
    };
}

TFilterEditor::~TFilterEditor()
{
    // ui is a raw pointer owned here; the widgets it sets up are children of the dialog.
    delete ui;
}

bool TFilterEditor::run(data::DataSet* main, data::TDane* dane, QWidget* parent, data::SqlCondition* condition)
{
    // With no dataset, nothing is shown and the result is false, as for Cancel. The condition is
    // written only after OK, and only when a pointer was given.
    if (!main)
        return false;
    TFilterEditor editor(parent);
    editor.initialise(*main, QStringLiteral("T."), dane);
    if (editor.exec() != QDialog::Accepted)
        return false;
    if (condition)
        *condition = editor.whereText();
    return true;
}

void TFilterEditor::setHistoryFolder(const QString& folder)
{
    m_historyFolder = folder;
    m_history = std::make_unique<data::filter::History>(folder, m_table);
    refreshHistory();
}

void TFilterEditor::initialise(data::DataSet& main, const QString& prefix, data::TDane* dane)
{
    // The table name is set first because the criteria and the history are both made with it.
    m_table = main.name();
    m_fieldEditor->setLookup(dane ? &dane->lookup() : nullptr);
    m_fieldEditor->buildTree(main, prefix,
                             [dane](const QString& name) { return dane ? dane->dataSet(name) : nullptr; });
    // The new criteria are stamped with the current time; the page is rendered before the history
    // is loaded.
    m_criteria = Criteria::create(m_table, prefix, Clock::now());
    render();
    // A folder set before initialise is kept, and its History is made again for the new table;
    // otherwise the common folder is used.
    setHistoryFolder(m_historyFolder.isEmpty() ? Paths::commonDir() : m_historyFolder);
}

data::SqlCondition TFilterEditor::whereText() const
{
    try {
        // Date conditions are resolved against today's date at the moment the condition is asked
        // for.
        return data::filter::whereOf(m_criteria, Clock::today());
    } catch (const data::filter::FilterError& e) {
        // Conditions are checked when they are made or opened; one that still fails is left out
        // rather than handed over as broken SQL.
        ProgramLog::add(e.message());
        return {};
    }
}

void TFilterEditor::render()
{
    const QString html = data::filter::pageHtml(m_criteria);
    const QString folder = Paths::tempDir();
    // With no temp folder, nothing is shown and m_page keeps the previous page.
    if (folder.isEmpty())
        return;
    QSaveFile f(QDir(folder).filePath(QStringLiteral("query.htm")));
    // QSaveFile commits only a complete write. On failure the browser keeps its old page and
    // m_page is not updated, so the two stay in step.
    if (!f.open(QIODevice::WriteOnly) || f.write(pageBytes(html)) < 0 || !f.commit()) {
        ProgramLog::add(QStringLiteral("Nie można zapisać strony kryteriów filtracji: %1").arg(f.errorString()));
        return;
    }
    m_page = html;
    ui->Przegladarka->setHtml(html);
}

void TFilterEditor::dispatchLink(const QUrl& url)
{
    // Only the text after the last '#' counts: its first character is the command and the rest is
    // the argument. For example, #A2 adds to group 2, #D5G2 deletes condition 5 of group 2, #E5G2
    // edits it, and #N renames the criteria. Non-numeric parts are ignored.
    const QString text = url.toString();
    const int hash = int(text.lastIndexOf(QLatin1Char('#')));
    if (hash < 0)
        return;
    const QString rest = text.mid(hash + 1);
    if (rest.isEmpty())
        return;
    const QChar command = rest.at(0);
    const QString argument = rest.mid(1);
    if (command == QLatin1Char('A')) {
        bool ok = false;
        const int group = argument.toInt(&ok);
        if (ok)
            addCondition(group);
    } else if (command == QLatin1Char('D') || command == QLatin1Char('E')) {
        const int g = int(argument.indexOf(QLatin1Char('G')));
        if (g < 0)
            return;
        bool okId = false, okGroup = false;
        const int id = argument.left(g).toInt(&okId);
        const int group = argument.mid(g + 1).toInt(&okGroup);
        if (!okId || !okGroup)
            return;
        if (command == QLatin1Char('D'))
            deleteCondition(id, group);
        else
            editCondition(id, group);
    } else if (command == QLatin1Char('N')) {
        renameCriteria();
    }
}

void TFilterEditor::addCondition(int groupId)
{
    // An unknown group is rejected before the editor opens.
    if (!m_criteria.group(groupId))
        return;
    m_fieldEditor->prepareForNew();
    if (!execFieldEditor(*m_fieldEditor))
        return;
    // A new condition is built with id 0, whereas editCondition passes the existing id so that
    // replaceCondition finds the entry again.
    const data::filter::Condition c = data::filter::Condition::from(
        m_fieldEditor->tree(), m_fieldEditor->selectedNode(), m_fieldEditor->conditionValue(), 0);
    m_criteria.addCondition(groupId, c);
    render();
}

void TFilterEditor::editCondition(int id, int groupId)
{
    const data::filter::Condition* c = m_criteria.condition(groupId, id);
    if (!c)
        return;
    // The editor is loaded with the condition's current field, parent field and value.
    m_fieldEditor->prepareForEditing(c->result(), c->field, c->parentField, c->hasParent);
    // The condition editor is a child of this window: disabling the window itself would disable
    // the editor too, OK, Anuluj and Esc included. Only the window's own controls go grey.
    const QList<QWidget*> own{ui->PasekNarzedzi, ui->Podzial, ui->BtnOK, ui->BtnAnuluj};
    for (QWidget* w : own)
        w->setEnabled(false);
    const bool ok = execFieldEditor(*m_fieldEditor);
    // The controls are enabled again whatever the result, before a cancelled edit returns.
    for (QWidget* w : own)
        w->setEnabled(true);
    if (!ok)
        return;
    m_criteria.replaceCondition(groupId, id,
                                data::filter::Condition::from(m_fieldEditor->tree(), m_fieldEditor->selectedNode(),
                                                              m_fieldEditor->conditionValue(), id));
    render();
}

void TFilterEditor::deleteCondition(int id, int groupId)
{
    if (!m_criteria.condition(groupId, id))
        return;
    // Only an explicit Yes deletes; No and Cancel both keep the condition.
    if (Msg::ask(DeleteQuestion, Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning) != Msg::Yes)
        return;
    m_criteria.removeCondition(groupId, id);
    render();
}

void TFilterEditor::renameCriteria()
{
    // A cancelled title dialog leaves the name unchanged; an accepted empty text becomes the name.
    const std::optional<QString> title = askTitle(m_criteria.name);
    if (!title)
        return;
    m_criteria.name = *title;
    render();
}

bool TFilterEditor::saveFile(const QString& path)
{
    QSaveFile f(path);
    // Write errors here are shown to the user, while failed page and history writes only go to the
    // program log.
    if (!f.open(QIODevice::WriteOnly) || f.write(m_criteria.toXml()) < 0 || !f.commit()) {
        Msg::error(
            QStringLiteral("Nie można zapisać pliku %1.\n%2").arg(QDir::toNativeSeparators(path), f.errorString()));
        return false;
    }
    return true;
}

bool TFilterEditor::takeOver(const QByteArray& xml)
{
    const std::optional<Criteria> opened = Criteria::fromXml(xml);
    // The current criteria change only when the XML parses and adoptChecked accepts it against the
    // field tree and today's date; both failures give the same message.
    if (!opened || !m_criteria.adoptChecked(*opened, m_fieldEditor->tree(), Clock::today())) {
        Msg::error(BadScript);
        return false;
    }
    render();
    return true;
}

bool TFilterEditor::openFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Msg::error(
            QStringLiteral("Nie można otworzyć pliku %1.\n%2").arg(QDir::toNativeSeparators(path), f.errorString()));
        return false;
    }
    return takeOver(f.readAll());
}

void TFilterEditor::BtnZapiszClick()
{
    const QString path = withDefaultSuffix(chooseFile(true), QStringLiteral(".xml"));
    if (!path.isEmpty())
        saveFile(path);
}

void TFilterEditor::BtnOtworzClick()
{
    const QString path = chooseFile(false);
    if (!path.isEmpty())
        openFile(path);
}

void TFilterEditor::BtnPomocClick()
{
    // Help goes to the nearest TMain among the parents; without one, the button does nothing.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* m = qobject_cast<shell::TMain*>(w)) {
            m->showHelp(QStringLiteral("filtr"));
            return;
        }
}

void TFilterEditor::BtnOKClick()
{
    // A failed history write is only logged, and OK still accepts the dialog.
    if (m_history && !m_history->keep(m_criteria))
        ProgramLog::add(QStringLiteral("Nie można zapisać historii kryteriów filtracji w %1").arg(m_historyFolder));
    accept();
}

// ---- history ----------------------------------------------------------------------------------

void TFilterEditor::refreshHistory()
{
    ui->Historia->clear();
    if (!m_history)
        return;
    // List rows follow the order of load(); openHistory and renameHistory use the row as an index
    // into entries(), so the list must be reloaded whenever the history changes.
    for (const auto& e : m_history->load())
        ui->Historia->addItem(e.name);
}

void TFilterEditor::openHistory(int row)
{
    // Rows outside the entries, including -1 when no row is current, are ignored.
    if (!m_history || row < 0 || row >= m_history->entries().size())
        return;
    QFile f(m_history->entries().at(row).path);
    if (!f.open(QIODevice::ReadOnly)) {
        // An unreadable history file gets the same message as a script that fails the checks.
        Msg::error(BadScript);
        return;
    }
    takeOver(f.readAll());
}

void TFilterEditor::renameHistory(int row)
{
    if (!m_history || row < 0 || row >= m_history->entries().size())
        return;
    const std::optional<QString> title = askTitle(m_history->entries().at(row).name);
    if (!title)
        return;
    // The list item takes the new title only when the history rename succeeded.
    if (m_history->rename(row, *title))
        ui->Historia->item(row)->setText(*title);
}

void TFilterEditor::clearHistory()
{
    if (!m_history)
        return;
    if (Msg::ask(ClearHistoryQuestion, Msg::Yes | Msg::No | Msg::Cancel, Msg::Kind::Warning) != Msg::Yes)
        return;
    // The list is emptied directly, without reloading it from the folder.
    m_history->clear();
    ui->Historia->clear();
}

} // namespace valdrin::browse
