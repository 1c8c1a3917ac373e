#include "app/app_context.h"

#include "state/app_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/state_context.h"

namespace quillbay {

void registerStateObjects(StateContext &context)
{
    context.registerState<LocaleState>([](StateContext &) {
        return std::make_unique<LocaleState>();
    });
    context.registerState<AppState>([](StateContext &) { return std::make_unique<AppState>(); });
    context.registerState<OllamaState>([](StateContext &) {
        return std::make_unique<OllamaState>();
    });
}

} // namespace quillbay
