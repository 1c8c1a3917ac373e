#pragma once

#include "ui/shell/page_registry.h"

namespace quillbay {

// The descriptions of the application's pages, in navigation order.
QList<PageDescription> standardPages();

} // namespace quillbay
