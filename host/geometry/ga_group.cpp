/*
 * Finds or makes groups by name, and copies a table bit by bit once its own elements have been
 * appended.
 */
#include "host/include/ga_group.h"

GA_Group* GA_GroupTable::newGroup(const char* name, bool internal)
{
    return &groups_.try_emplace(name, elements_, internal).first->second;
}

void GA_GroupTable::copy(const GA_GroupTable& source)
{
    for (const auto& [name, group] : source.groups_)
        newGroup(name.c_str(), group.internal_)->members_.copy(group.members_, elements_.size());
}
