/*
 * Asks the host afresh at each call and keeps no state.
 */
#include "plugins/common/procedural/host_interrupt.h"

#include "host/interface/nodes.h"

namespace procedural {

int hostInterrupted()
{
    return UTgetInterrupt()->opInterrupt() ? 1 : 0;
}

} // namespace procedural
