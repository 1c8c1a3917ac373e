#pragma once

namespace quillbay {

// The pages of the window, in the order of the tab bar.
enum class ShellPage { quality, reviews, statistics, training, blueprint, batch };

constexpr int shellPageCount = 6;

} // namespace quillbay
