#include "plugins/cache_import/common/input_file.h"

#include <filesystem>

namespace cache_import {

InputFile::InputFile(const std::string& path)
{
    std::error_code notRegular;
    const std::uintmax_t size = std::filesystem::file_size(path, notRegular);
    if (!notRegular) file_ = corvane::openFile(path.c_str(), "rb");
    if (file_) size_ = size;
}

void InputFile::seek(std::uint64_t position)
{
    const bool reached = position < size_ && fseeko(file_.get(), static_cast<off_t>(position), SEEK_SET) == 0;
    position_ = reached ? position : size_;
}

ByteReader InputFile::next(std::uint64_t count)
{
    buffer_.resize(std::min(count, remaining()));
    const std::size_t read = buffer_.empty() ? 0 : std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
    position_ = read == buffer_.size() ? position_ + read : size_;
    return ByteReader({buffer_.data(), read});
}

} // namespace cache_import
