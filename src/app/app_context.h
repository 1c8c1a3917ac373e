#pragma once

namespace quillbay {

class StateContext;

// Declares how each shared state object is made, in the fixed registration order.
// Nothing is constructed here: each object is created on its first request.
void registerStateObjects(StateContext &context);

} // namespace quillbay
