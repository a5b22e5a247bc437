#pragma once

#include <span>
#include <string>

// Each command takes the words after its name, and throws when it fails.

namespace standin {

void describeCommand(std::span<const std::string> words);
void renderCommand(std::span<const std::string> words);

} // namespace standin
