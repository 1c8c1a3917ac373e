/*
 * Reads GraphQL documents by name from the resources built into the program and lists the names
 * available. Both public functions see to it that the resources are registered before they touch
 * them.
 */
#include "services/github_queries.h"

#include <QDir>
#include <QFile>

// Resources of a static library are registered explicitly (outside any namespace).
static void registerGraphQLResources()
{
    Q_INIT_RESOURCE(graphql);
}

namespace quillbay {

namespace {

void ensureRegistered()
{
    // The initialiser of a local static runs once, even with several threads, so only the first
    // call registers.
    static const bool registered = (registerGraphQLResources(), true);
    Q_UNUSED(registered);
}

QString readResource(const QString &fileName)
{
    ensureRegistered();
    QFile file(QStringLiteral(":/graphql/") + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString gitHubQuery(const QString &name)
{
    QString document = readResource(name + QStringLiteral(".graphql"));
    if (document.contains(QStringLiteral("...StatusValue")))
        document +=
            QLatin1Char('\n') + readResource(QStringLiteral("status_value_fragment.graphql"));
    return document;
}

QStringList gitHubQueryNames()
{
    ensureRegistered();
    QStringList names;
    const auto files = QDir(QStringLiteral(":/graphql")).entryList({QStringLiteral("*.graphql")});
    // Chopping 8 characters removes ".graphql": "project_items.graphql" is listed as
    // "project_items".
    for (const QString &file : files)
        if (!file.endsWith(QStringLiteral("_fragment.graphql")))
            names.append(file.chopped(8));
    return names;
}

} // namespace quillbay
