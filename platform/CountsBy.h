#pragma once
// Counts of things held, by key (an address, say). A key leaves the table when its
// count falls to zero, so the table holds only the keys that hold something.
// Header-only.
#include <QHash>

namespace platform {

template <typename Key>
class CountsBy {
public:
    int of(const Key& key) const { return m_counts.value(key); }
    void add(const Key& key) { ++m_counts[key]; }
    void remove(const Key& key) {
        const auto it = m_counts.find(key);
        if (it != m_counts.end() && --*it <= 0) m_counts.erase(it);
    }

private:
    QHash<Key, int> m_counts;
};

}  // namespace platform
