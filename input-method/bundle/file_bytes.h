#pragma once
// Reading whole files into memory.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace ruvelo {

// Thrown when a file cannot be read; the message names the file and the reason.
class FileReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole file as bytes. Throws FileReadError when it is missing, a folder, not a regular file
// (a device, FIFO or socket, which might never end or never answer), or unreadable.
std::string readFileBytes(const std::filesystem::path& file);

}  // namespace ruvelo
