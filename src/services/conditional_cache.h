#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>

#include <optional>

namespace quillbay {

// Answers to GET requests that the host sent with an ETag, so that the next request for
// the same address asks with If-None-Match and a 304 reuses the kept body. Bounded by
// entries and bytes; the least recently used answers go first.
class ConditionalCache
{
public:
    struct Entry
    {
        QByteArray etag;
        int status = 0;
        QByteArray body;
    };

    ConditionalCache(qsizetype maxEntries, qint64 maxBytes);

    // The key of a request: its address and the headers that change the answer.
    static QByteArray keyOf(const QByteArray &url,
                            const QList<QPair<QByteArray, QByteArray>> &headers);

    std::optional<Entry> find(const QByteArray &key);
    // Keeps the answer (dropping older ones beyond the bounds); a body larger than the
    // whole budget is not kept.
    void store(const QByteArray &key, Entry entry);
    void remove(const QByteArray &key);

    qsizetype size() const { return m_entries.size(); }
    qint64 bytes() const { return m_bytes; }

private:
    struct Kept
    {
        Entry entry;
        quint64 lastUse = 0;
    };

    void evictBeyondBounds();

    qsizetype m_maxEntries;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    quint64 m_clock = 0;
    QHash<QByteArray, Kept> m_entries;
};

} // namespace quillbay
