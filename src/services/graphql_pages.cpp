/*
 * Turns a connection's pageInfo object into GraphQLPageInfo; a hasNextPage that gives no boolean
 * counts as false, which ends the paging.
 */
#include "services/graphql_pages.h"

namespace quillbay {

GraphQLPageInfo GraphQLPageInfo::read(hostjson::Value pageInfo)
{
    GraphQLPageInfo info;
    hostjson::forEachField(pageInfo, [&](std::string_view key, hostjson::Value value) {
        if (key == "hasNextPage")
            info.hasNextPage = hostjson::optBool(value).value_or(false);
        else if (key == "endCursor")
            info.endCursor = hostjson::optString(value);
    });
    return info;
}

} // namespace quillbay
