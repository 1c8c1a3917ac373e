#pragma once

#include <QString>

#include <stdexcept>

namespace quillbay {

// A failed exchange with a host, a file or a program. The message is what users see
// behind a state object's prefix; text() is the form state objects keep.
class ServiceError : public std::runtime_error
{
public:
    explicit ServiceError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}

    QString message() const { return m_message; }
    QString text() const { return QStringLiteral("Exception: ") + m_message; }

private:
    QString m_message;
};

} // namespace quillbay
