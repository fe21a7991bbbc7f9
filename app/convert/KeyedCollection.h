/*
 * Pairs a vector of entries, which keeps the order of insertion, with a hash from each key to its
 * entry's index in that vector. Find reads the index and then the vector, so both must change
 * together: a stale index would hand out the wrong record.
 */
#pragma once
// An insertion-ordered collection of shared records keyed by text; one
// record may stand under several keys.
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace orvo::convert {

template <class T>
class KeyedCollection {
public:
    using Ptr = std::shared_ptr<T>;
    struct Entry {
        QString key;
        Ptr item;
    };

    // False, and nothing changes, when the key is held already.
    bool Add(const QString &key, Ptr item)
    {
        // A null item is refused like a held key, so a null from Find means that the key is
        // absent.
        if (!item || m_Index.contains(key))
            return false;
        m_Index.insert(key, m_Entries.size());
        m_Entries.push_back({key, std::move(item)});
        return true;
    }
    Ptr Find(const QString &key) const
    {
        auto it = m_Index.constFind(key);
        return it == m_Index.cend() ? nullptr : m_Entries[*it].item;
    }
    bool Contains(const QString &key) const { return m_Index.contains(key); }
    void Remove(const QString &key)
    {
        auto it = m_Index.constFind(key);
        if (it == m_Index.cend())
            return;
        m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(*it));
        // With four entries, erasing index 1 moves 2 and 3 down by one, so the stored indexes are
        // built anew.
        m_Index.clear();
        for (std::size_t i = 0; i < m_Entries.size(); ++i)
            m_Index.insert(m_Entries[i].key, i);
    }
    void Clear()
    {
        m_Entries.clear();
        m_Index.clear();
    }
    std::size_t Count() const { return m_Entries.size(); }
    const std::vector<Entry> &Entries() const { return m_Entries; }

private:
    std::vector<Entry> m_Entries;
    QHash<QString, std::size_t> m_Index;
};

} // namespace orvo::convert
