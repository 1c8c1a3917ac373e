#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace quillbay {

// Holds the shared state objects. Each registered type is created on its first request,
// exactly once, and released in reverse order of creation when the context goes.
class StateContext
{
public:
    StateContext() = default;
    StateContext(const StateContext &) = delete;
    StateContext &operator=(const StateContext &) = delete;
    ~StateContext();

    template<class T>
    void registerState(std::function<std::unique_ptr<T>(StateContext &)> factory)
    {
        m_entries.push_back(
            {std::type_index(typeid(T)),
             [factory = std::move(factory)](StateContext &context) -> std::unique_ptr<QObject> {
                 return factory(context);
             },
             nullptr});
    }

    template<class T>
    T &get()
    {
        return *static_cast<T *>(instance(std::type_index(typeid(T))));
    }

    template<class T>
    bool isCreated() const
    {
        for (const Entry &entry : m_entries)
            if (entry.type == std::type_index(typeid(T)))
                return entry.object != nullptr;
        return false;
    }

    // Types in the order they were created, for inspection.
    const std::vector<std::type_index> &creationOrder() const { return m_creationOrder; }

private:
    struct Entry
    {
        std::type_index type;
        std::function<std::unique_ptr<QObject>(StateContext &)> factory;
        std::unique_ptr<QObject> object;
    };

    QObject *instance(std::type_index type);

    std::vector<Entry> m_entries;
    std::vector<std::type_index> m_creationOrder;
};

} // namespace quillbay
