#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "models/host_json.h"

namespace quillbay {

// One entry of a GraphQL answer's "errors" list.
struct GraphQLError
{
    QString type;
    QString message;
};

// The entries of an "errors" list; an entry that is no object counts with empty texts.
QList<GraphQLError> graphQLErrorsOf(hostjson::Value errors);

// Entries GitHub left out of a GraphQL answer that still carries data: an "errors" list
// beside "data", one error per withheld entry, e.g. the pull requests of organisations
// that enforce single sign-on the token has not passed (type FORBIDDEN).
class GitHubWithheld
{
public:
    // Counts the errors of one answer by type and message.
    void add(const QList<GraphQLError> &errors);
    // One line per kind of error, naming how many entries it withheld and why:
    // "⚠ 2 Pull Requests zurückgehalten (FORBIDDEN): Resource protected by …".
    QStringList notices(const QString &singular, const QString &plural) const;

private:
    struct Kind
    {
        QString type;
        QString message;
        qint64 count = 0;
    };
    QList<Kind> m_kinds;
};

} // namespace quillbay
