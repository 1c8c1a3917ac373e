#pragma once

namespace quillbay {

// The decision a submitted review carries.
enum class ReviewEvent { approve, requestChanges, comment };

} // namespace quillbay
