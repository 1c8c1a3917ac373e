#pragma once

#include "models/account_config.h"

namespace quillbay {

// Lets QCOMPARE print both sides when accounts differ (found by argument lookup).
char *toString(const AccountConfig &account);

} // namespace quillbay
