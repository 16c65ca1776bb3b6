#pragma once
#include "register/sqlcondition.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace valdrin::data {
class DataSet;
}

namespace valdrin::browse {

// What a table panel needs from its module's record editor (the modal card). The card template
// implements it; the panel owns the editor for as long as the module is shown.
class ModuleEditor {
public:
    enum class Mode { Normal, Filter, DefaultValues };

    virtual ~ModuleEditor() = default;

    // The module's main dataset the card edits (the data module's dataset of the module table).
    virtual data::DataSet* dataSet() const = 0;
    virtual void setDataSet(data::DataSet* dataSet) = 0;

    // Before-hooks of the card; clearing `allow` refuses the operation.
    virtual void beforeInsert(bool& allow) { (void)allow; }
    virtual void beforeEdit(qint64 id, bool& allow) { (void)id, (void)allow; }
    virtual void beforeDelete(qint64 id, bool& allow) { (void)id, (void)allow; }
    // Forget what the previous card left behind (before adding).
    virtual void resetState() {}

    virtual void setMode(Mode mode) = 0;
    // Filter mode: go on from the last criteria instead of starting anew.
    virtual void setContinueFilter(bool on) { (void)on; }
    // Filter mode: the WHERE condition built from the criteria after OK, its values bound.
    virtual data::SqlCondition filterCondition() const { return {}; }

    // Shows the card modally on the dataset's current row (inserted or being edited); true for OK.
    virtual bool execModal() = 0;
};

// Makes the editor of a table module (11 houses, 12 communities, 13 persons, 14 families and the
// later modules).
using ModuleEditorFactory = std::function<std::unique_ptr<ModuleEditor>(int module, QWidget* parent)>;

// The one registry of record cards: the table panels, the linked cards, the record-number jump and
// the open-record command of another copy all create cards through it. Each card registers itself
// for its module at start-up.
class EditorRegistry {
public:
    // Registers the card of a module; a second registration for the same module throws.
    void add(int module, ModuleEditorFactory factory);
    bool has(int module) const { return m_factories.contains(module); }
    // A new card of the module, or nullptr when the module has none.
    std::unique_ptr<ModuleEditor> create(int module, QWidget* parent) const;

private:
    QHash<int, ModuleEditorFactory> m_factories;
};

} // namespace valdrin::browse
