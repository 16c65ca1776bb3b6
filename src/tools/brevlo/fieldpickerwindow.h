#pragma once
#include "tools/brevlo/fieldpicker.h"

#include <QTreeWidget>
#include <QWidget>

class QComboBox;

namespace valdrin::fb {
class Attachment;
}

namespace valdrin::shell {

// The tree of the field picker: dragging a node hands its label text to the drop target as text.
class FieldPickerTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit FieldPickerTree(QWidget* parent = nullptr);
    std::function<QString(const QTreeWidgetItem*)> textOf;

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void startDrag(Qt::DropActions supportedActions) override;
};

// The window of the template field picker: the program's modules in a list and, for the chosen
// one, a tree of section and field labels to drag into a word-processor template. Stays on top so
// that the template stays in reach.
class FieldPickerWindow : public QWidget {
    Q_OBJECT
public:
    static const QString Placeholder; // "(Poczekaj...)"

    explicit FieldPickerWindow(QWidget* parent = nullptr);

    // Reads the module and object descriptions and lists the modules; a failure is shown in an
    // error box and leaves the list empty.
    bool load(fb::Attachment& attachment);
    void setCatalogue(const data::FieldPicker::Catalogue& catalogue);

    QComboBox* ListaModulow() const { return m_modules; }
    FieldPickerTree* Tree() const { return m_tree; }

    // Clears the tree and builds the top level of the module at that position of the list.
    void chooseModule(int index);
    // The text a drag of the node carries.
    QString dragText(const QTreeWidgetItem* item) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Role { SectionRole = Qt::UserRole + 1, LoadedRole, SubObjectRole, ReportNameRole };
    void buildLevel(const QString& object, QTreeWidgetItem* parent);
    void expand(QTreeWidgetItem* item);

    data::FieldPicker::Catalogue m_catalogue;
    QComboBox* m_modules;
    FieldPickerTree* m_tree;
};

} // namespace valdrin::shell
