#include "app/app_context.h"

#include "state/locale_state.h"
#include "state/state_context.h"

namespace quillbay {

void registerStateObjects(StateContext &context)
{
    context.registerState<LocaleState>([](StateContext &) {
        return std::make_unique<LocaleState>();
    });
}

} // namespace quillbay
