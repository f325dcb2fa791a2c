#pragma once
// The keyed list of every library: values in order, each with an optional text
// key compared without regard to case, plus a separate list of the keys in the
// order of the Add calls. A missing key is an ordinary answer, never a failure;
// other failures go to the reporter of the library that holds the collection.
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace platform {

// A lookup argument: text is a key, a number is a 1-based position.
class CollKey {
public:
    CollKey(const QString& key) : m_value(key) {}
    CollKey(const char* key) : m_value(QString::fromUtf8(key)) {}
    CollKey(int position) : m_value(position) {}

    bool isPosition() const { return std::holds_alternative<int>(m_value); }
    int position() const { return std::get<int>(m_value); }
    const QString& key() const { return std::get<QString>(m_value); }

private:
    std::variant<QString, int> m_value;
};

using CollectionReporter = std::function<void(const QString& procedure)>;

// Used when the holder gives no reporter: writes the procedure name to the log.
void logCollectionFailure(const QString& procedure);

template <typename T>
class Collection2 {
public:
    explicit Collection2(CollectionReporter reporter = logCollectionFailure)
        : m_reporter(std::move(reporter)) {}

    // False, with nothing changed, when the key (or position) already exists.
    bool Add(T item, std::optional<CollKey> key = std::nullopt,
             std::optional<CollKey> before = std::nullopt,
             std::optional<CollKey> after = std::nullopt) {
        if (key && Exists(*key)) return false;
        if (key && key->isPosition()) return fail("Collection2.Add"), false;
        if (before && after) return fail("Collection2.Add"), false;
        int at = int(m_values.size());
        if (before || after) {
            const int pos = indexOf(before ? *before : *after);
            if (pos < 0) return fail("Collection2.Add"), false;
            at = before ? pos : pos + 1;
        }
        std::optional<QString> text;
        if (key) {
            text = key->key();
            m_index.insert(fold(*text), item);
        }
        m_values.insert(at, Entry{text, std::move(item)});
        m_keys.append(text);
        return true;
    }

    int Count() const { return int(m_values.size()); }

    // The value under the key or at the position; T{} (nothing, 0) when absent.
    T Item(const CollKey& key) const {
        if (key.isPosition()) {
            const int p = key.position();
            return p >= 1 && p <= Count() ? m_values[p - 1].value : T{};
        }
        return m_index.value(fold(key.key()), T{});
    }
    T ItemV(const CollKey& key) const { return Item(key); }

    bool Exists(const CollKey& key) const {
        if (key.isPosition()) return key.position() >= 1 && key.position() <= Count();
        return m_index.contains(fold(key.key()));
    }

    bool Remove(const CollKey& key) {
        const int pos = indexOf(key);
        if (pos < 0) return false;
        const std::optional<QString> text = m_values[pos].key;
        m_values.removeAt(pos);
        if (key.isPosition()) {
            if (pos < m_keys.size()) m_keys.removeAt(pos);
        } else {
            removeKeyEntry(*text);
        }
        if (text) m_index.remove(fold(*text));
        return true;
    }

    void Clear() {
        m_values = {};
        m_keys = {};
        m_index = {};
    }

    // A snapshot of the values in order (cheap: the list is shared until changed).
    QList<T> Collection() const {
        QList<T> out;
        out.reserve(m_values.size());
        for (const Entry& e : m_values) out.append(e.value);
        return out;
    }

    // The key list in the order of the Add calls; an Add without key gave an empty entry.
    QList<std::optional<QString>> Keys() const { return m_keys; }

    // The key of the value at a 1-based position, when it has one.
    std::optional<QString> KeyAt(int position) const {
        return position >= 1 && position <= Count() ? m_values[position - 1].key : std::nullopt;
    }

    // Range-for over the values.
    auto begin() const { return ValueIterator{m_values.cbegin()}; }
    auto end() const { return ValueIterator{m_values.cend()}; }

private:
    struct Entry {
        std::optional<QString> key;
        T value;
    };
    struct ValueIterator {
        typename QList<Entry>::const_iterator it;
        const T& operator*() const { return it->value; }
        ValueIterator& operator++() { ++it; return *this; }
        bool operator!=(const ValueIterator& o) const { return it != o.it; }
        bool operator==(const ValueIterator& o) const { return it == o.it; }
    };

    static QString fold(const QString& key) { return key.toCaseFolded(); }

    int indexOf(const CollKey& key) const {
        if (key.isPosition()) return Exists(key) ? key.position() - 1 : -1;
        const QString f = fold(key.key());
        if (!m_index.contains(f)) return -1;
        for (int i = 0; i < m_values.size(); ++i)
            if (m_values[i].key && fold(*m_values[i].key) == f) return i;
        return -1;
    }

    void removeKeyEntry(const QString& text) {
        const QString f = fold(text);
        for (int i = 0; i < m_keys.size(); ++i)
            if (m_keys[i] && fold(*m_keys[i]) == f) { m_keys.removeAt(i); return; }
    }

    void fail(const char* procedure) const {
        if (m_reporter) m_reporter(QString::fromLatin1(procedure));
    }

    CollectionReporter m_reporter;
    QList<Entry> m_values;
    QList<std::optional<QString>> m_keys;
    QHash<QString, T> m_index;
};

}  // namespace platform

namespace Tickwell {
// The timer library's keyed collection behaves as Collection2.
template <typename T>
using TickCollection = platform::Collection2<T>;
}  // namespace Tickwell
