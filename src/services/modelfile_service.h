#pragma once

#include "models/team_profile.h"

#include <QString>

#include <optional>

namespace quillbay {

// Turns a team profile into the custom review model's system prompt and Modelfile, and
// reads a profile back from a built model. Pure text functions.
//
// The profile block (the whole profile as Base64 JSON, lessons included) does not go
// into the system prompt: with fifty lessons it alone would fill more than the model's
// context of 8192 tokens and crowd out the review it is asked for. It travels in the
// model's license text instead, which the server keeps and shows but never feeds to
// the model.
class ModelfileService
{
public:
    static QString generateSystemPrompt(const TeamProfile &profile);
    // The profile block: marker line, Base64 of the profile JSON, marker line.
    static QString profileBlock(const TeamProfile &profile);
    static QString generate(const TeamProfile &profile);
    // The profile in a model's system prompt (models built elsewhere carry it there) or
    // else in its license text; nothing when neither holds a readable block.
    static std::optional<TeamProfile> extractProfile(const QString &systemPrompt,
                                                     const QString &license = {});
    // A text holding three double quotes would end the Modelfile's SYSTEM block early.
    static bool breaksSystemBlock(const TeamProfile &profile);
};

} // namespace quillbay
