#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillbay {

class ProviderService;

// A file's full text at a request's head commit, or nothing.
using ContentFetcher = std::function<QCoro::Task<std::optional<QString>>(QString path)>;

// Reads through the given client from that repository at that head; any failure gives
// nothing. Empty (no file context) without a client or a head commit.
ContentFetcher contentFetcherFor(std::shared_ptr<ProviderService> service, QString repo,
                                 std::optional<QString> headSha);

} // namespace quillbay
