/*
 * Renders an account as one line of text for test failure output; optional fields appear as their
 * value or as a bare dash.
 */
#include "support/account_printing.h"

#include <QtTest>

namespace quillbay {

namespace {

QString describe(const std::optional<QString> &value)
{
    // The quotes keep a present but empty string, printed as "", apart from an absent one, printed
    // as -.
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("-");
}

QString describe(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

} // namespace

char *toString(const AccountConfig &account)
{
    // The token is a test value here, never a real one.
    return QTest::toString(
        QStringLiteral("{id=%1 alias=%2 provider=%3 token=%4 baseUrl=%5 "
                       "orgLogin=%6 projectNumber=%7 boardStatusFilter=%8}")
            .arg(account.id(), account.alias(), providerTypeName(account.provider()),
                 account.token(), describe(account.baseUrl()), describe(account.orgLogin()),
                 describe(account.projectNumber()), describe(account.boardStatusFilter())));
}

} // namespace quillbay
