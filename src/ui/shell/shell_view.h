#pragma once

namespace quillbay {

// The views the window places around and instead of the pages (the pages' own views come
// from their descriptions in the page registry).
enum class ShellView {
    none,               // a place that shows nothing
    repoPicker,         // working-copy picker in the settings area
    accountsSettings,   // accounts settings in the settings area
    accountSwitcher,    // account switcher of normal mode
    qualityErrorBanner, // working-copy error above the normal quality page
    qualityCompact,     // compact summary of the quality page
    reviewCompact,      // compact summary of the other pages
};

} // namespace quillbay
