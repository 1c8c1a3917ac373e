#pragma once

#include <QList>
#include <QStringList>

namespace quillbay {

// A list read from a host, with what the host said it left out (entries withheld from
// the token, a search it did not finish). The notices belong in the account's error
// area: the list itself is good and is shown.
template<typename T> struct HostList
{
    QList<T> items;
    QStringList notices;
};

} // namespace quillbay
