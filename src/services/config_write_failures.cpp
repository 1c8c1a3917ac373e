/*
 * Hands out the one ConfigWriteFailures object, created on first use.
 */
#include "services/config_write_failures.h"

namespace quillbay {

ConfigWriteFailures &ConfigWriteFailures::instance()
{
    static ConfigWriteFailures failures;
    return failures;
}

} // namespace quillbay
