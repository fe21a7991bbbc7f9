#pragma once
// The ordered, ID-keyed collection behind every list of project objects.
// Objects are keyed by the upper-case hexadecimal text of their ID ("1A"),
// kept in insertion order and held by shared reference: removing one or
// clearing the list never destroys what others still hold and never
// touches a database row.
//
// LastID is the highest ID the list has been given. While the list is
// empty every read of it advances it by one (0, 1, 2, ...), which is the
// rule the table writers rely on when they give a new row LastID + 1.
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "app/store/ProjectDataAccess.h"

namespace orvo::model {

template <class T>
class IdKeyedList : public IProjectIdList {
public:
    using Ptr = std::shared_ptr<T>;

    static QString Key(std::int64_t id) { return QString::number(static_cast<qint64>(id), 16).toUpper(); }

    std::int32_t LastID() override
    {
        const std::int32_t v = lastId_;
        if (order_.empty() && lastId_ < INT32_MAX)
            ++lastId_;
        return v;
    }

    // The held value without the empty-list advance.
    std::int32_t PeekLastID() const { return lastId_; }

    // Inserts at the end under the key of id and raises LastID; a key that
    // is held already is refused (false) and nothing changes.
    bool Add(const Ptr &obj, std::int32_t id)
    {
        if (!obj || byId_.count(id))
            return false;
        byId_.emplace(id, obj);
        order_.push_back({id, obj});
        UpdateLastID(id);
        return true;
    }

    // Takes the object out of memory only; an ID not held is ignored.
    void Remove(std::int32_t id)
    {
        if (!byId_.erase(id))
            return;
        for (auto it = order_.begin(); it != order_.end(); ++it)
            if (it->id == id) {
                order_.erase(it);
                break;
            }
    }

    Ptr ItemByID(std::int32_t id) const
    {
        auto it = byId_.find(id);
        return it == byId_.end() ? Ptr() : it->second;
    }

    bool Contains(std::int32_t id) const { return byId_.count(id) != 0; }
    std::int32_t Count() const { return static_cast<std::int32_t>(order_.size()); }

    void Clear()
    {
        byId_.clear();
        order_.clear();
        lastId_ = 0;
    }

    void UpdateLastID(std::int32_t id)
    {
        if (id > lastId_)
            lastId_ = id;
    }

    // A snapshot in list order: a walker may remove the object it stands on
    // (or any other) and the walk goes on with the next one.
    std::vector<Ptr> Items() const
    {
        std::vector<Ptr> v;
        v.reserve(order_.size());
        for (const auto &e : order_)
            v.push_back(e.obj);
        return v;
    }

    // The IDs in list order (a snapshot, like Items).
    std::vector<std::int32_t> Ids() const
    {
        std::vector<std::int32_t> v;
        v.reserve(order_.size());
        for (const auto &e : order_)
            v.push_back(e.id);
        return v;
    }

private:
    struct Entry {
        std::int32_t id;
        Ptr obj;
    };
    std::map<std::int32_t, Ptr> byId_;
    std::vector<Entry> order_;
    std::int32_t lastId_ = 0;
};

} // namespace orvo::model
