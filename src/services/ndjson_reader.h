#pragma once

#include "models/service_error.h"

#include <QByteArray>
#include <QList>

namespace quillbay {

// Cuts a byte stream into lines at "\n". Splitting bytes before decoding keeps a
// multi-byte character that straddles two network pieces intact (0x0A never occurs
// inside one). The unfinished last line waits for the next piece. A line longer than
// maxLineBytes throws ServiceError: an endless line would otherwise fill the memory.
class NdjsonReader
{
public:
    static constexpr qsizetype maxLineBytes = 1024 * 1024;

    QList<QByteArray> feed(const QByteArray &bytes)
    {
        m_pending.append(bytes);
        QList<QByteArray> lines;
        qsizetype start = 0;
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0;
             end = m_pending.indexOf('\n', start)) {
            if (end - start > maxLineBytes)
                throwTooLong();
            lines.append(m_pending.mid(start, end - start));
            start = end + 1;
        }
        m_pending.remove(0, start);
        if (m_pending.size() > maxLineBytes)
            throwTooLong();
        return lines;
    }

private:
    [[noreturn]] static void throwTooLong()
    {
        throw ServiceError(
            QStringLiteral("Antwortzeile länger als %1 KB").arg(maxLineBytes / 1024));
    }

    QByteArray m_pending;
};

} // namespace quillbay
