#pragma once

#include "host/library/renderer.h"
#include "host/library/text.h"

namespace support {

/// `settings` are "name=value" between blanks, with commas in tuples. A name with a colon is a render setting.
inline void configure(standin::Renderer& renderer, const std::string& settings)
{
    for (std::string word : standin::split(settings)) {
        std::ranges::replace(word, ',', ' ');
        const std::string name = word.substr(0, word.find('=')), value = word.substr(name.size() + 1);
        name.find(':') == name.npos ? renderer.setArgument(name, value) : renderer.setSetting(name, value);
    }
}

} // namespace support
