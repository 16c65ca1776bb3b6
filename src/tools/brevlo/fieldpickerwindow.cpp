/*
 * Shows the catalogue as a list of modules and a drag-only tree. Choosing a module clears the tree
 * and builds one level: a section item, then one item per field, with a placeholder child under
 * each reference so that the tree offers to expand it. Expanding a reference replaces its
 * placeholder with the referenced object's level, once. A drag asks the window for the item's text
 * through the tree's textOf callback, and gets a section skeleton or a bracketed field path.
 */
#include "tools/brevlo/fieldpickerwindow.h"

#include "fb/attachment.h"
#include "platform/errortext.h"
#include "platform/messages.h"

#include <QComboBox>
#include <QDrag>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace valdrin::shell {

namespace FP = data::FieldPicker;

const QString FieldPickerWindow::Placeholder = QStringLiteral("(Poczekaj...)");

// ---------------------------------------------------------------------------------------------

FieldPickerTree::FieldPickerTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("Tree"));
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

QStringList FieldPickerTree::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData* FieldPickerTree::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    // Without a textOf callback nothing is dragged; only the first item counts.
    if (items.isEmpty() || !textOf)
        return nullptr;
    auto* data = new QMimeData;
    data->setText(textOf(items.first()));
    return data;
}

void FieldPickerTree::startDrag(Qt::DropActions)
{
    // The current item is dragged, not the selection; with no current item no drag starts.
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    QMimeData* data = mimeData({item});
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction); // copy only: the template gets the text, the tree keeps it
}

// ---------------------------------------------------------------------------------------------

FieldPickerWindow::FieldPickerWindow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FieldPicker"));
    setWindowTitle(QStringLiteral("Asystent Tworzenia Raportów"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* label = new QLabel(QStringLiteral("Moduł:"), this);
    m_modules = new QComboBox(this);
    m_modules->setObjectName(QStringLiteral("ListaModulow"));
    m_modules->installEventFilter(this);
    m_tree = new FieldPickerTree(this);
    // The tree asks the window for the drag text, because the catalogue and the chosen module are
    // held by the window.
    m_tree->textOf = [this](const QTreeWidgetItem* item) { return dragText(item); };

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(m_modules, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tree, 1);
    resize(320, 520);

    connect(m_modules, &QComboBox::currentIndexChanged, this, &FieldPickerWindow::chooseModule);
    // Choosing an entry, with the mouse or the keyboard, moves the focus on to the tree.
    connect(m_modules, &QComboBox::activated, this, [this] { m_tree->setFocus(); });
    connect(m_tree, &QTreeWidget::itemExpanded, this, &FieldPickerWindow::expand);
}

bool FieldPickerWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The list drops down as soon as it gets the focus.
    if (watched == m_modules && event->type() == QEvent::FocusIn && m_modules->count() > 0 && isVisible())
        m_modules->showPopup();
    return QWidget::eventFilter(watched, event);
}

bool FieldPickerWindow::load(fb::Attachment& attachment)
{
    // The catalogue is loaded into a local copy, so a failure leaves the current catalogue and the
    // list untouched.
    FP::Catalogue catalogue;
    try {
        catalogue.load(attachment);
    } catch (const std::exception& e) {
        Msg::error(errorText(e));
        return false;
    }
    setCatalogue(catalogue);
    return true;
}

void FieldPickerWindow::setCatalogue(const FP::Catalogue& catalogue)
{
    m_catalogue = catalogue;
    // The blocker keeps clear and addItem from calling chooseModule while the list is rebuilt;
    // index -1 then leaves no module chosen until the user picks one.
    const QSignalBlocker block(m_modules);
    m_modules->clear();
    for (const FP::Module& m : m_catalogue.modules())
        m_modules->addItem(m.name);
    m_modules->setCurrentIndex(-1);
    m_tree->clear();
}

void FieldPickerWindow::chooseModule(int index)
{
    m_tree->clear();
    if (index < 0 || index >= m_catalogue.modules().size())
        return;
    {
        // This keeps the list in step when chooseModule is called directly, without entering it
        // again through currentIndexChanged.
        const QSignalBlocker block(m_modules);
        m_modules->setCurrentIndex(index);
    }
    buildLevel(m_catalogue.modules().at(index).table, nullptr);
}

void FieldPickerWindow::buildLevel(const QString& object, QTreeWidgetItem* parent)
{
    // The section label names the level: the module name at the top, or the report name of the
    // referenced object under a reference field.
    const QString table =
        parent ? m_catalogue.objectReportName(parent->data(0, SubObjectRole).toString()) : m_modules->currentText();
    auto add = [&](const QString& text) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, text);
        return item;
    };
    QTreeWidgetItem* section = add(FP::sectionText(table));
    section->setData(0, SectionRole, true);
    for (const FP::Field& f : m_catalogue.fields(object)) {
        QTreeWidgetItem* item = add(f.reportName);
        item->setData(0, SectionRole, false);
        // Only the module's own references open a level: fields of a referenced object stay plain.
        if (!f.subObject.isEmpty() && !parent) {
            item->setData(0, SubObjectRole, f.subObject);
            item->setData(0, ReportNameRole, f.reportName);
            item->setData(0, LoadedRole, false);
            // The placeholder child gives the item an expand arrow before its level has been read.
            new QTreeWidgetItem(item, QStringList{Placeholder});
        }
    }
}

void FieldPickerWindow::expand(QTreeWidgetItem* item)
{
    // Plain fields, sections and references that are already loaded are skipped, so each level is
    // built at most once.
    if (!item || item->data(0, SubObjectRole).toString().isEmpty() || item->data(0, LoadedRole).toBool())
        return;
    // Deletes the placeholder before the real children are added.
    qDeleteAll(item->takeChildren());
    buildLevel(item->data(0, SubObjectRole).toString(), item);
    item->setData(0, LoadedRole, true);
}

QString FieldPickerWindow::dragText(const QTreeWidgetItem* item) const
{
    // A drag of the placeholder carries empty text.
    if (!item || item->text(0) == Placeholder)
        return {};
    if (item->data(0, SectionRole).toBool())
        return FP::sectionSkeleton(item->text(0));
    QStringList path;
    // Walks up to the top level: a field "Miasto" under the reference "Adres" gives the path
    // ["Adres", "Miasto"], and for a module with the report name "Osoby" the label
    // "[Osoby.Adres.Miasto]".
    for (const QTreeWidgetItem* i = item; i; i = i->parent())
        path.prepend(i->text(0));
    const int module = m_modules->currentIndex();
    // With no module chosen, the report name is empty, so the path ["Nazwisko"] gives
    // "[.Nazwisko]".
    const QString reportName =
        module >= 0 && module < m_catalogue.modules().size() ? m_catalogue.modules().at(module).reportName : QString();
    return FP::fieldLabel(reportName, path);
}

} // namespace valdrin::shell
