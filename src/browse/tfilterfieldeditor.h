#pragma once
#include "register/filtercriteria.h"

#include <QDialog>
#include <functional>
#include <optional>

class QTreeWidgetItem;
class QWidget;

namespace Ui {
class TFilterFieldEditor;
}

namespace valdrin::data {
class DataSet;
class LookupService;
} // namespace valdrin::data

namespace valdrin::browse {

// The modal editor of one field condition: the field tree of the main dataset on the left, one page
// per condition kind on the right, the negation box below.
class TFilterFieldEditor : public QDialog {
    Q_OBJECT
public:
    static inline const QString EmptyDate = QStringLiteral("Data nie może być pusta.");
    static inline const QString BadDate = QStringLiteral("Podana data jest nieprawidłowa.");
    static inline const QString NoStart = QStringLiteral("Należy określić początek przedziału.");
    static inline const QString NoEnd = QStringLiteral("Należy określić koniec przedziału.");
    static inline const QString FromAfterTo = QStringLiteral("Wartość \"OD\" nie może być większa niż wartość \"DO\".");
    static inline const QString EmptyValue = QStringLiteral("Wartość nie może być pusta.");
    static inline const QString NoHit = QStringLiteral("Żadne z pól nie zawiera szukanego tekstu.");

    explicit TFilterFieldEditor(QWidget* parent = nullptr);
    ~TFilterFieldEditor() override;

    // Dictionary names and entries of kind 3 come from here (none: the lists stay empty).
    void setLookup(data::LookupService* lookup) { m_lookup = lookup; }
    // Fills the field tree; a reference field's dictionary is found through `dataSetByName`.
    void buildTree(const data::DataSet& main, const QString& prefix,
                   const data::filter::FieldTree::DataSetByName& dataSetByName);
    const data::filter::FieldTree& tree() const { return m_tree; }

    void prepareForNew();
    void prepareForEditing(const data::filter::Result& value, const QString& field, const QString& parentField,
                           bool hasParent);

    // After OK: the chosen field's node and the new condition value.
    int selectedNode() const { return m_resultNode; }
    const data::filter::Result& conditionValue() const { return m_result; }

    // Selects the field (under a reference field when given); false when the tree has no such node.
    bool selectField(const QString& field, const QString& parentField = {});
    // The page's value controls (tests fill them as a user would).
    template <typename T> T* valueControl(data::filter::Kind kind, int option, int index) const
    {
        return qobject_cast<T*>(control(kind, option, index));
    }
    void chooseOption(data::filter::Kind kind, int option);

public slots:
    void BtnOKClick();
    void BtnSzukajClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* control(data::filter::Kind kind, int option, int index) const;
    QTreeWidgetItem* itemOfNode(int node) const;
    void showPageOf(QTreeWidgetItem* item);
    void clearPage(data::filter::Kind kind);
    void fillLists(data::filter::Kind kind, const data::filter::FieldInfo& info);
    void loadPreset(data::filter::Kind kind);
    void enableOperator(data::filter::Kind kind);
    void paintNegation();
    int currentOption(data::filter::Kind kind) const;
    // The page's check and its condition value; a failed check has shown its message.
    bool buildResult(data::filter::Kind kind, const data::filter::FieldInfo& info, data::filter::Result& out);
    void normaliseYear(QWidget* edit);

    Ui::TFilterFieldEditor* ui;
    data::filter::FieldTree m_tree;
    data::LookupService* m_lookup = nullptr;
    std::optional<data::filter::Result> m_preset;
    int m_pageNode = -1; // while editing, the page stays that of the condition's field
    bool m_editing = false;
    int m_resultNode = -1;
    data::filter::Result m_result;
    QTreeWidgetItem* m_lastHit = nullptr;
    bool m_searchFromStart = true;
};

} // namespace valdrin::browse
