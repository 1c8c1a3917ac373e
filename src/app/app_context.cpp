/*
 * Ties each shared state type to a factory and hands the states their real services: the provider
 * factory, the desktop's URL handler, the update service and desktop notifications. A factory that
 * needs another state asks the context for it, so that request creates the dependency if it does
 * not exist yet.
 */
#include "app/app_context.h"

#include "services/desktop_notifications.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "state/batch_review_state.h"
#include "state/blueprint_state.h"
#include "state/locale_state.h"
#include "state/ollama_state.h"
#include "state/provider_factory.h"
#include "state/review_notifier.h"
#include "state/review_state.h"
#include "state/settings_save_notice.h"
#include "state/state_context.h"
#include "state/training_state.h"
#include "state/update_state.h"

#include <QDesktopServices>

namespace quillbay {

void registerStateObjects(StateContext &context)
{
    context.registerState<LocaleState>(
        [](StateContext &) { return std::make_unique<LocaleState>(); });
    context.registerState<AppState>([](StateContext &) { return std::make_unique<AppState>(); });
    context.registerState<ReviewState>([](StateContext &) {
        ReviewState::Options options;
        options.providerFactory = makeProviderFactory();
        // Link opening goes in as a callback, which keeps the choice of the desktop's handler in
        // this function.
        options.urlOpener = [](const QUrl &url) {
            QDesktopServices::openUrl(url);
        };
        return std::make_unique<ReviewState>(std::move(options));
    });
    // The inner context is the one passed in when the factory runs and hides the outer parameter.
    // Capturing nothing, the factory keeps no reference to this call's arguments.
    context.registerState<BlueprintState>([](StateContext &context) {
        return std::make_unique<BlueprintState>(context.get<ReviewState>());
    });
    context.registerState<BatchReviewState>(
        [](StateContext &) { return std::make_unique<BatchReviewState>(); });
    context.registerState<OllamaState>(
        [](StateContext &) { return std::make_unique<OllamaState>(); });
    context.registerState<TrainingState>(
        [](StateContext &) { return std::make_unique<TrainingState>(); });
    context.registerState<UpdateState>([](StateContext &) {
        return std::make_unique<UpdateState>(
            std::make_unique<UpdateService>(UpdateService::buildSettings()),
            [](const QUrl &url) { QDesktopServices::openUrl(url); });
    });
    context.registerState<SettingsSaveNotice>(
        [](StateContext &) { return std::make_unique<SettingsSaveNotice>(); });
    // C++ does not fix the order in which the two get() arguments are evaluated, so neither state
    // may rely on the other being created first here.
    context.registerState<ReviewNotifier>([](StateContext &context) {
        return std::make_unique<ReviewNotifier>(context.get<ReviewState>(),
                                                context.get<LocaleState>(),
                                                std::make_unique<DesktopNotifications>());
    });
}

} // namespace quillbay
