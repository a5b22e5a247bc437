#pragma once

#include <span>
#include <string>

// Each takes the plug-in's path and the words after it, and answers whether the plug-in reported no error.

namespace standin {

bool describe(const std::string& path, std::span<const std::string> words);
bool render(const std::string& path, std::span<const std::string> words);
bool cook(const std::string& path, std::span<const std::string> words);
bool exportGeometry(const std::string& path, std::span<const std::string> words);
bool runCommand(const std::string& path, std::span<const std::string> words);

} // namespace standin
