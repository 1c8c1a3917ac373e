#include "models/host_command_guard.h"

#include <QRegularExpression>

namespace quillbay {

QString neutraliseHostCommands(const QString &text)
{
    // Blanks are every white space but the line break; a zero-width space is none of them.
    static const QRegularExpression commandLine(QStringLiteral("^([^\\S\\n]*)/"),
                                                QRegularExpression::MultilineOption |
                                                    QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression mention(QStringLiteral("@(?=[\\w-])"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString safe = text;
    safe.replace(commandLine, QStringLiteral("\\1\u200B/"));
    safe.replace(mention, QStringLiteral("@\u200D"));
    return safe;
}

} // namespace quillbay
