#pragma once

namespace quillbay {

class LocaleState;
struct AccessibleTexts;
struct AppStrings;

// Installs, once per process, the accessible interfaces of the painted lists and the
// focus ring that shows which control has the keyboard focus. The lists speak in the
// language of the given state while it lives, German otherwise.
void installAccessibility(const LocaleState &locale);

// The texts in the interface language of the installed state.
const AppStrings &spokenStrings();
const AccessibleTexts &spokenTexts();

} // namespace quillbay
