#pragma once

#include "models/host_json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quillbay {

// A GraphQL connection's "pageInfo": whether a page follows, and the cursor to ask for it.
struct GraphQLPageInfo
{
    bool hasNextPage = false;
    std::optional<QString> endCursor;

    static GraphQLPageInfo read(hostjson::Value pageInfo);
};

// Hands every node of a connection page to onNode; the page's pageInfo.
template<typename OnNode> GraphQLPageInfo readGraphQLConnection(hostjson::Value page, OnNode onNode)
{
    GraphQLPageInfo pageInfo;
    hostjson::forEachField(page, [&](std::string_view key, hostjson::Value value) {
        if (key == "pageInfo")
            pageInfo = GraphQLPageInfo::read(value);
        else if (key == "nodes")
            hostjson::forEachElement(value, onNode);
    });
    return pageInfo;
}

// Asks for the page after a cursor; without one, for the first page.
template<typename Answer>
using GraphQLPageFetch = std::function<QCoro::Task<Answer>(std::optional<QString> after)>;
// Reads a page's answer and returns its connection's pageInfo (the default when the
// answer holds no connection).
template<typename Answer>
using GraphQLPageReader = std::function<GraphQLPageInfo(const Answer &answer)>;

// Reads a GraphQL connection page after page, each asked for with the previous page's end
// cursor. Stops at the last page, at a cursor sent again (which would otherwise loop
// forever), and, while the host holds more, after maxPages or once full says so. Whether
// it stopped while the host held more.
template<typename Answer>
QCoro::Task<bool> readGraphQLPages(int maxPages, GraphQLPageFetch<Answer> fetch,
                                   GraphQLPageReader<Answer> onPage,
                                   std::function<bool()> full = {})
{
    std::optional<QString> cursor;
    for (int page = 1;; ++page) {
        const Answer answer = co_await fetch(cursor);
        const GraphQLPageInfo info = onPage(answer);
        if (!info.hasNextPage || !info.endCursor || info.endCursor == cursor)
            co_return false;
        if (page >= maxPages || (full && full()))
            co_return true;
        cursor = info.endCursor;
    }
}

} // namespace quillbay
