#include "plugins/common/settings/setting_rules.h"

#include "core/foundation/tavo_common.h"

// Apart from the rules, so that a plug-in that checks its settings by them and has no core of its own links none.

namespace settings {

std::uint32_t processorCount()
{
    return TAVO::v5_0::tavo_common::getNumberOfProcs();
}

} // namespace settings
