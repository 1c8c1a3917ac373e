// Writes every GraphQL document the GitHub client sends into the given directory, one
// "<name>.graphql" file each, for the schema check.

#include "services/github_queries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QDir target(QString::fromLocal8Bit(argv[1]));
    if (!target.mkpath(QStringLiteral(".")))
        return 1;
    const QStringList names = quillbay::gitHubQueryNames();
    for (const QString &name : names) {
        QFile file(target.filePath(name + QStringLiteral(".graphql")));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(quillbay::gitHubQuery(name).toUtf8()) < 0)
            return 1;
    }
    return names.isEmpty() ? 1 : 0;
}
