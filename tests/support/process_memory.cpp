/*
 * Reads memory figures from the kernel's text files and converts them to bytes, with 0 for a
 * figure that cannot be read.
 */
#include "tests/support/process_memory.h"

#include <fstream>
#include <locale>
#include <string>

#include <unistd.h>

namespace support {

double kibibyteField(const char* path, std::string_view name)
{
    std::ifstream file(path);
    file.imbue(std::locale::classic());
    // Whole words are compared, so `name` needs its colon: "VmHWM: 2 kB" gives 2048.
    for (std::string word; file >> word;)
        if (word == name) {
            double kibibytes = 0;
            return file >> kibibytes ? 1024 * kibibytes : 0;
        }
    return 0;
}

double addressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    statm >> pages;
    return pages * static_cast<double>(sysconf(_SC_PAGESIZE));
}

} // namespace support
