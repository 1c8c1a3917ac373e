/*
 * Keeps answers under their request key and stamps each with a counter that find and store
 * advance. store inserts first and then evicts the lowest stamps until both bounds hold.
 */
#include "services/conditional_cache.h"

#include <algorithm>

namespace quillbay {

namespace {

qint64 costOf(const QByteArray &key, const ConditionalCache::Entry &entry)
{
    return key.size() + entry.etag.size() + entry.body.size();
}

} // namespace

ConditionalCache::ConditionalCache(qsizetype maxEntries, qint64 maxBytes)
    : m_maxEntries(maxEntries)
    , m_maxBytes(maxBytes)
{}

QByteArray ConditionalCache::keyOf(const QByteArray &url,
                                   const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArray key = url;
    // Names are lower-cased, values are not; the same headers in another order give another key.
    for (const auto &header : headers)
        key += '\n' + header.first.toLower() + ": " + header.second;
    return key;
}

std::optional<ConditionalCache::Entry> ConditionalCache::find(const QByteArray &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    it->lastUse = ++m_clock;
    return it->entry;
}

void ConditionalCache::store(const QByteArray &key, Entry entry)
{
    remove(key);
    const qint64 cost = costOf(key, entry);
    // Without this check the eviction would empty the whole cache for an entry that cannot fit.
    if (cost > m_maxBytes || m_maxEntries < 1)
        return;
    m_bytes += cost;
    m_entries.insert(key, Kept{std::move(entry), ++m_clock});
    evictBeyondBounds();
}

void ConditionalCache::remove(const QByteArray &key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    m_bytes -= costOf(it.key(), it->entry);
    // key may refer to the erased entry's own key (see evictBeyondBounds), so it must not be read
    // after this.
    m_entries.erase(it);
}

void ConditionalCache::evictBeyondBounds()
{
    while (m_entries.size() > m_maxEntries || m_bytes > m_maxBytes) {
        const auto oldest =
            std::min_element(m_entries.begin(), m_entries.end(),
                             [](const Kept &a, const Kept &b) { return a.lastUse < b.lastUse; });
        remove(oldest.key());
    }
}

} // namespace quillbay
