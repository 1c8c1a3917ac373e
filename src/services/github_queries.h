#pragma once

#include <QString>
#include <QStringList>

namespace quillbay {

// The GraphQL documents the GitHub client sends, kept as resource files. A document that
// spreads a shared fragment gets it appended.
QString gitHubQuery(const QString &name);
// Every document name, for the schema check.
QStringList gitHubQueryNames();

} // namespace quillbay
