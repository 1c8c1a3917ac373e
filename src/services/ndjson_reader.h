#pragma once

#include <QByteArray>
#include <QList>

namespace quillbay {

// Cuts a byte stream into lines at "\n". Splitting bytes before decoding keeps a
// multi-byte character that straddles two network pieces intact (0x0A never occurs
// inside one). The unfinished last line waits for the next piece.
class NdjsonReader
{
public:
    QList<QByteArray> feed(const QByteArray &bytes)
    {
        m_pending.append(bytes);
        QList<QByteArray> lines;
        qsizetype start = 0;
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0;
             end = m_pending.indexOf('\n', start)) {
            lines.append(m_pending.mid(start, end - start));
            start = end + 1;
        }
        m_pending.remove(0, start);
        return lines;
    }

private:
    QByteArray m_pending;
};

} // namespace quillbay
