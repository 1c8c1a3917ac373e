#include "state/state_context.h"

#include <algorithm>
#include <stdexcept>

namespace quillbay {

StateContext::~StateContext()
{
    for (auto type = m_creationOrder.rbegin(); type != m_creationOrder.rend(); ++type)
        for (Entry &entry : m_entries)
            if (entry.type == *type)
                entry.object.reset();
}

QObject *StateContext::instance(std::type_index type)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry &entry) { return entry.type == type; });
    if (it == m_entries.end())
        throw std::logic_error(std::string("state object not registered: ") + type.name());
    if (!it->object) {
        // The factory may request other state objects first; index again afterwards
        // since it can't add entries, the iterator stays valid.
        auto object = it->factory(*this);
        it->object = std::move(object);
        m_creationOrder.push_back(type);
    }
    return it->object.get();
}

} // namespace quillbay
