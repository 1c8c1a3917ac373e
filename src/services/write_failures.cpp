/*
 * Provides the one WriteFailures object of the process, built on the first call.
 */
#include "services/write_failures.h"

namespace quillbay {

WriteFailures &WriteFailures::instance()
{
    static WriteFailures failures;
    return failures;
}

} // namespace quillbay
