#pragma once

// What this process holds, as the kernel counts it.

#include <string_view>

namespace support {

/// The field `name`, such as "VmHWM:", of a file of fields in kibibytes such as /proc/self/status or /proc/meminfo, in
/// bytes; 0 where it is not there.
double kibibyteField(const char* path, std::string_view name);

/// A field of /proc/self/status, such as "VmSize:" or "VmData:", in bytes.
inline double statusBytes(std::string_view name)
{
    return kibibyteField("/proc/self/status", name);
}

/// The bytes of address space that this process maps, which its limit of address space counts.
double addressSpaceInUse();

} // namespace support
