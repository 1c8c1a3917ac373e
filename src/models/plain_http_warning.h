#pragma once

#include <QString>

#include <optional>

namespace quillbay {

// The warning to show under an address field (a self-hosted GitLab, an Ollama server)
// whose address sends tokens and code unencrypted: plain http to a host other than this
// machine. Such addresses are accepted, since self-hosted instances may need them.
// nullopt for https, for loopback hosts and for text that is no http address.
std::optional<QString> plainHttpWarning(const QString &address);

} // namespace quillbay
