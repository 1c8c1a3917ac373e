#pragma once

namespace quillbay {

// The ids of the window's pages; the page registry describes each and gives their order.
enum class ShellPage { quality, reviews, statistics, training, blueprint, batch };

} // namespace quillbay
