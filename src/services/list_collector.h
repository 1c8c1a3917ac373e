#pragma once

#include "models/service_error.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quillbay {

// The records of one paged host list. An entry that does not map is skipped and
// counted instead of failing the whole list; a repeated entry (a host ignoring
// "page") is dropped; at most maxEntries are kept. notes() says what was left out.
template<typename Record> class ListCollector
{
public:
    static constexpr qsizetype maxEntries = 1000;

    // make() builds the record and may throw ServiceError.
    template<typename Make> void add(Make make)
    {
        try {
            Record record = make();
            const QString key = record.repo() + QLatin1Char('#') + QString::number(record.number());
            if (m_keys.contains(key))
                return;
            if (m_records.size() >= maxEntries) {
                m_cut = true;
                return;
            }
            m_keys.insert(key);
            m_records.append(std::move(record));
        } catch (const ServiceError &) {
            ++m_skipped;
        }
    }

    bool isFull() const { return m_records.size() >= maxEntries; }
    // The host has more entries than were fetched.
    void markCut() { m_cut = true; }

    QList<Record> take() { return std::move(m_records); }

    QStringList notes() const
    {
        QStringList notes;
        if (m_skipped > 0)
            notes.append(
                m_skipped == 1
                    ? QStringLiteral("1 fehlerhafter Eintrag übersprungen.")
                    : QStringLiteral("%1 fehlerhafte Einträge übersprungen.").arg(m_skipped));
        if (m_cut)
            notes.append(QStringLiteral("Nur die ersten 1.000 werden angezeigt."));
        return notes;
    }

private:
    QList<Record> m_records;
    QSet<QString> m_keys;
    int m_skipped = 0;
    bool m_cut = false;
};

} // namespace quillbay
