/*
 * Keeps the texts of one dataset field case-folded and sorted by code point, with the view
 * position as tie-break, so that the texts starting with a prefix form one contiguous run found by
 * two binary searches. A sparse table over that sorted order then gives the lowest view position
 * in the run with two lookups. attach connects the dataset's signals: a reset or a reorder only
 * marks the index dirty and queues a rebuild on the event loop, while inserted, removed and
 * changed rows patch the keys and then rebuild the table. find rebuilds first when still dirty, so
 * it never reads stale keys.
 */
#include "editors/dictionaries/quickindex.h"

#include "dataset/dataset.h"

#include <QTimer>

#include <algorithm>

namespace valdrin::editors {

namespace {

// Texts decide first and view positions break ties, giving a strict order in which equal texts
// still have one defined place; the sort and the lower_bound in insertKey share it.
bool keyLessText(QStringView a, int posA, QStringView b, int posB)
{
    const int c = a.compare(b);
    return c < 0 || (c == 0 && posA < posB);
}

} // namespace

QuickIndex::QuickIndex(QObject* parent)
    : QObject(parent)
{
}

void QuickIndex::attach(data::DataSet* dataSet, int field)
{
    // Cuts the links to the dataset attached before, so its signals stop reaching this index
    // before the new one is wired.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_ds = dataSet;
    m_field = field;
    m_keys.clear();
    m_dirty = true;
    if (!m_ds)
        return;
    // A reset or reorder moves positions wholesale, so these signals only mark the index dirty
    // instead of patching keys.
    auto changed = [this] { invalidate(); };
    m_connections << connect(m_ds, &data::DataSet::resetDone, this, changed)
                  << connect(m_ds, &data::DataSet::rowsReordered, this, changed)
                  << connect(m_ds, &data::DataSet::rowsInserted, this, &QuickIndex::onInserted)
                  << connect(m_ds, &data::DataSet::rowsRemoved, this, &QuickIndex::onRemoved)
                  << connect(m_ds, &data::DataSet::rowChanged, this, &QuickIndex::onChanged)
                  << connect(m_ds, &QObject::destroyed, this, [this] {
                         // Dropping the pointer makes tracking() and rebuild() return early rather
                         // than reach a deleted dataset.
                         m_ds = nullptr;
                         m_keys.clear();
                         m_minima.clear();
                     });
    invalidate();
}

void QuickIndex::invalidate()
{
    m_dirty = true;
    // Built as soon as the event loop is free, so the next keystroke finds it ready.
    if (!m_scheduled) {
        m_scheduled = true;
        // m_scheduled folds any number of changes within one event-loop pass into a single queued
        // rebuild; the m_dirty test skips it when find() has rebuilt in between.
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            if (m_dirty)
                rebuild();
        });
    }
}

void QuickIndex::rebuild()
{
    m_dirty = false;
    m_keys.clear();
    m_minima.clear();
    // Without an open dataset or a field in range the index stays empty, and find() then returns
    // -1.
    if (!m_ds || !m_ds->isActive() || m_field < 0 || m_field >= m_ds->fieldCount())
        return;
    const int rows = m_ds->recordCount();
    m_keys.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i)
        m_keys.push_back({m_ds->valueAt(i, m_field).toString().toCaseFolded(), i});
    std::sort(m_keys.begin(), m_keys.end(),
              [](const Key& a, const Key& b) { return keyLessText(a.text, a.position, b.text, b.position); });
    buildMinima();
}

void QuickIndex::buildMinima()
{
    m_minima.clear();
    const size_t n = m_keys.size();
    if (n == 0)
        return;
    std::vector<int> level(n);
    for (size_t i = 0; i < n; ++i)
        level[i] = m_keys[i].position;
    m_minima.push_back(std::move(level));
    // Level k holds the minima of windows of 2^k keys, each made from two neighbouring windows of
    // the level below, and has n - 2^k + 1 entries. For n = 5 the levels hold 5, 4 and 2 entries
    // for widths 1, 2 and 4.
    for (size_t width = 1; width * 2 <= n; width *= 2) {
        const std::vector<int>& prev = m_minima.back();
        std::vector<int> next(n - width * 2 + 1);
        for (size_t i = 0; i < next.size(); ++i)
            next[i] = std::min(prev[i], prev[i + width]);
        m_minima.push_back(std::move(next));
    }
}

bool QuickIndex::tracking() const
{
    return !m_dirty && m_ds && m_ds->isActive() && m_field >= 0 && m_field < m_ds->fieldCount();
}

// The row must already be at this position in the dataset; the new key goes before the first key
// that is not less, keeping m_keys sorted.
void QuickIndex::insertKey(int position)
{
    Key key{m_ds->valueAt(position, m_field).toString().toCaseFolded(), position};
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), key, [](const Key& a, const Key& b) {
        return keyLessText(a.text, a.position, b.text, b.position);
    });
    m_keys.insert(at, std::move(key));
}

void QuickIndex::onInserted(int first, int last)
{
    if (!tracking())
        return; // a full rebuild is due anyway
    const int count = last - first + 1;
    // Positions are shifted before the new keys go in, so the keys of the new rows are not shifted
    // too. With rows 3..4 inserted, count is 2 and an old key at 3 becomes 5.
    for (Key& k : m_keys)
        if (k.position >= first)
            k.position += count;
    for (int pos = first; pos <= last; ++pos)
        insertKey(pos);
    buildMinima();
}

void QuickIndex::onRemoved(int first, int last)
{
    if (!tracking())
        return;
    const int count = last - first + 1;
    // The keys of the removed rows go first; the later ones then close the gap, so with rows 2..4
    // removed a key at 7 becomes 4.
    std::erase_if(m_keys, [first, last](const Key& k) { return k.position >= first && k.position <= last; });
    for (Key& k : m_keys)
        if (k.position > last)
            k.position -= count;
    buildMinima();
}

void QuickIndex::onChanged(int position)
{
    if (!tracking() || position < 0 || position >= m_ds->recordCount())
        return;
    // m_keys is ordered by text, not by position, so the key of a row can only be found by a
    // linear scan.
    const auto it =
        std::find_if(m_keys.begin(), m_keys.end(), [position](const Key& k) { return k.position == position; });
    const QString text = m_ds->valueAt(position, m_field).toString().toCaseFolded();
    if (it != m_keys.end()) {
        // An unchanged text leaves both the keys and the table as they are.
        if (it->text == text)
            return;
        m_keys.erase(it);
    }
    insertKey(position);
    buildMinima();
}

int QuickIndex::find(const QString& prefix)
{
    if (m_dirty)
        rebuild();
    if (prefix.isEmpty() || m_keys.empty())
        return -1;
    const QString p = prefix.toCaseFolded();
    const QStringView pv(p);
    // Keys not less than p start at or after p, so this is the first possible match.
    auto first = std::lower_bound(m_keys.begin(), m_keys.end(), pv,
                                  [](const Key& k, QStringView v) { return QStringView(k.text).compare(v) < 0; });
    // Every text that starts with p follows p directly and precedes the first text that does not.
    auto last =
        std::partition_point(first, m_keys.end(), [pv](const Key& k) { return QStringView(k.text).startsWith(pv); });
    if (first == last)
        return -1;
    const size_t from = size_t(first - m_keys.begin());
    const size_t count = size_t(last - first);
    size_t k = 0;
    // k ends as the largest power with 2^k <= count. For count 5, k is 2 and the two windows of
    // four keys, starting at from and at from + 1, overlap and together cover all five matches.
    while ((size_t(2) << k) <= count)
        ++k;
    const std::vector<int>& level = m_minima[k];
    return std::min(level[from], level[from + count - (size_t(1) << k)]);
}

} // namespace valdrin::editors
