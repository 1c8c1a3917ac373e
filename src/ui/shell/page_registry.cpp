/*
 * Holds page descriptions in the order they were added, finds them by a linear search and builds
 * the standard set once, on first use.
 */
#include "ui/shell/page_registry.h"

#include "ui/shell/standard_pages.h"

namespace quillbay {

const PageRegistry &PageRegistry::standard()
{
    static const PageRegistry registry = [] {
        PageRegistry pages;
        for (PageDescription &page : standardPages())
            pages.add(std::move(page));
        return pages;
    }();
    return registry;
}

// Duplicate ids are not rejected; find() returns the first one added.
void PageRegistry::add(PageDescription page)
{
    m_pages.append(std::move(page));
}

const PageDescription *PageRegistry::find(ShellPage id) const
{
    for (const PageDescription &page : m_pages)
        if (page.id == id)
            return &page;
    return nullptr;
}

} // namespace quillbay
