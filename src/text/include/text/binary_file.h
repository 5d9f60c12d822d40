// A plain binary file handle that closes itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace lota {

class BinaryFile {
 public:
  BinaryFile() = default;
  ~BinaryFile() { Close(); }
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;
  BinaryFile(BinaryFile&& o) noexcept : file_(o.file_), failed_(o.failed_) { o.file_ = nullptr; }
  BinaryFile& operator=(BinaryFile&& o) noexcept {
    if (this != &o) {
      Close();
      file_ = o.file_;
      failed_ = o.failed_;
      o.file_ = nullptr;
    }
    return *this;
  }

  // Creates (truncates) for writing; opens for reading; false (errno set) on failure.
  bool Create(const std::filesystem::path& path) { return Open(path, "wb"); }
  bool OpenRead(const std::filesystem::path& path) { return Open(path, "rb"); }
  bool OpenReadWrite(const std::filesystem::path& path) { return Open(path, "r+b"); }
  bool IsOpen() const { return file_ != nullptr; }

  bool Write(const void* data, std::size_t size) {
    if (!file_) return false;
    // Nothing to write: an empty vector may hand over a null pointer, which fwrite must not get.
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    return !failed_;
  }
  // Reads exactly `size` bytes; false at the end or on error.
  bool Read(void* data, std::size_t size) {
    return file_ && std::fread(data, 1, size, file_) == size;
  }
  std::FILE* Handle() { return file_; }
  bool Close() {
    if (file_ && std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
  }

 private:
  bool Open(const std::filesystem::path& path, const char* mode) {
    Close();
    failed_ = false;
    file_ = std::fopen(path.c_str(), mode);
    return file_ != nullptr;
  }
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace lota
