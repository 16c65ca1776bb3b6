#pragma once
#include <QObject>
#include <QString>

#include <vector>

namespace valdrin::data {
class DataSet;
}

namespace valdrin::editors {

// Prefix search over one text field of a dataset for the quick-find box of the dictionary editor.
// The grid shows the rows in Polish collation order, in which the rows that start with a text need
// not lie together (accented foreign letters sort beside their plain ones). The index keeps the
// case-folded texts in code-point order instead, where they do: two binary searches give every
// match, and the one shown first in the grid is the match with the lowest view position, which a
// sparse table of range minima answers at once.
// Single rows inserted, removed or changed (a saved or deleted entry) update it in place; a new
// order or a reload rebuilds it once the event loop is free, never during a keystroke.
class QuickIndex : public QObject {
    Q_OBJECT
public:
    explicit QuickIndex(QObject* parent = nullptr);

    // Follows the dataset's field from now on (nullptr: nothing).
    void attach(data::DataSet* dataSet, int field);
    // View position of the first row (in the dataset's order) whose text starts with `prefix`,
    // ignoring case; -1 when none.
    int find(const QString& prefix);
    void rebuild();

private:
    struct Key {
        QString text; // case-folded
        int position; // view position
    };
    void invalidate();
    void buildMinima();
    bool tracking() const; // kept up to date row by row
    void insertKey(int position);
    void onInserted(int first, int last);
    void onRemoved(int first, int last);
    void onChanged(int position);

    data::DataSet* m_ds = nullptr;
    int m_field = -1;
    std::vector<Key> m_keys;
    // m_minima[k][i]: lowest view position among m_keys[i .. i + 2^k - 1]
    std::vector<std::vector<int>> m_minima;
    bool m_dirty = true;
    bool m_scheduled = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace valdrin::editors
