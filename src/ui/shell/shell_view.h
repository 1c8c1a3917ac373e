#pragma once

namespace quillbay {

// The views the desktop shell places, by their place in the window.
enum class ShellView {
    none,               // a place that shows nothing
    repoPicker,         // working-copy picker in the settings area
    accountsSettings,   // accounts settings in the settings area
    accountSwitcher,    // account switcher of normal mode
    qualityErrorBanner, // working-copy error above the normal quality page
    qualityMainContent, // quality page, normal mode
    fullQualityLayout,  // quality page, review mode
    fullModeLayout,     // reviews page, review mode
    normalReviewPane,   // reviews page, normal mode
    fullStatsLayout,    // statistics page, review mode
    statsDashboard,     // statistics page, normal mode
    fullTrainingLayout, // AI training page, review mode
    trainingTab,        // AI training page, normal mode
    blueprintTab,       // blueprint page
    batchReviewPanel,   // batch page, review mode
    qualityCompact,     // compact summary of page 0
    reviewCompact,      // compact summary of the other pages
};

} // namespace quillbay
