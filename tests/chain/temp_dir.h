// A temporary directory for the chain tests, removed with its contents afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace lota::chain_testing {

// Owns a directory with a random name under the system temp directory. It cannot be copied,
// because each copy's destructor would remove the same directory.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false if the name already exists, so the loop draws new random
    // names until it makes a directory of its own.
    for (;;) {
      dir_ = base / ("lota-chain-" + std::to_string(rd()) + std::to_string(rd()));
      if (std::filesystem::create_directory(dir_)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    // A missing file gives an empty string rather than an error.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& bytes) const {
    // Any earlier content is discarded, and bytes are written unchanged, with no newline
    // translation.
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Cuts the file to its first `size` bytes.
  void Truncate(const std::string& name, std::uintmax_t size) const {
    std::filesystem::resize_file(dir_ / name, size);
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace lota::chain_testing
