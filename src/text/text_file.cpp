#include "text/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "text/encoding.h"

namespace lota {

TextReader::~TextReader() { Close(); }

TextReader::TextReader(TextReader&& other) noexcept { *this = std::move(other); }

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = other.file_;
    path_ = std::move(other.path_);
    line_number_ = other.line_number_;
    too_long_ = other.too_long_;
    regular_ = other.regular_;
    ended_ = other.ended_;
    other.file_ = nullptr;
  }
  return *this;
}

bool TextReader::Open(const std::filesystem::path& path) {
  Close();
  path_ = path;
  line_number_ = 0;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    errno = EISDIR;
    return false;
  }
  file_ = std::fopen(path.c_str(), "rb");
  if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  too_long_ = false;
  ended_ = false;
  regular_ = std::filesystem::is_regular_file(path, ec);
  return file_ != nullptr;
}

void TextReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool TextReader::ReadRawLine(std::string& bytes) {
  too_long_ = false;
  if (!file_ || ended_) return false;
  bytes.clear();
  int c;
  bool any = false;
  while ((c = getc_unlocked(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (bytes.size() == kMaxLineBytes) {
      // One byte past the bound (a CR before the line end does not count).
      if (c == '\r') {
        const int next = getc_unlocked(file_);
        if (next == '\n' || next == EOF) break;
        ungetc(next, file_);
      }
      too_long_ = true;
      break;
    }
    bytes.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  ++line_number_;
  if (too_long_) {
    bytes.clear();
    if (!regular_) {
      ended_ = true;
    } else {
      // The rest of the line is passed over in blocks.
      char block[1 << 14];
      for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file_);
        if (got == 0) break;
        const void* end = std::memchr(block, '\n', got);
        if (end) {
          const long after = static_cast<long>(got) - (static_cast<const char*>(end) - block) - 1;
          std::fseek(file_, -after, SEEK_CUR);
          break;
        }
      }
    }
    return true;
  }
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  return true;
}

bool TextReader::ReadLine(std::string& line) {
  if (!ReadRawLine(raw_)) return false;
  line = too_long_ ? std::string() : DecodeTextLine(raw_);
  return true;
}

TextWriter::~TextWriter() { Close(); }

bool TextWriter::Create(const std::filesystem::path& path) {
  Close();
  failed_ = false;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
  return file_ != nullptr;
}

bool TextWriter::Append(const std::filesystem::path& path) {
  Close();
  failed_ = false;
  file_ = std::fopen(path.c_str(), "ab");
  if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 18);
  return file_ != nullptr;
}

void TextWriter::Write(std::string_view utf8) {
  if (!file_ || utf8.empty()) return;
  if (IsAscii(utf8)) {  // the same bytes in Windows-1252: no copy
    if (std::fwrite(utf8.data(), 1, utf8.size(), file_) != utf8.size()) failed_ = true;
    return;
  }
  const std::string bytes = Utf8ToCp1252(utf8);
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void TextWriter::WriteLine(std::string_view utf8) {
  Write(utf8);
  if (file_ && std::fwrite("\r\n", 1, 2, file_) != 2) failed_ = true;
}

bool TextWriter::Close() {
  if (file_) {
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  return !failed_;
}

void WriteTextLines(TextWriter& w, const std::string& utf8_lines_lf) {
  std::size_t start = 0;
  while (start < utf8_lines_lf.size()) {
    std::size_t end = utf8_lines_lf.find('\n', start);
    if (end == std::string::npos) end = utf8_lines_lf.size();
    w.WriteLine(std::string_view(utf8_lines_lf).substr(start, end - start));
    start = end + 1;
  }
}

bool WriteTextFileAtomically(const std::filesystem::path& path, const std::string& utf8_lines_lf) {
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  TextWriter w;
  if (!w.Create(tmp)) return false;
  WriteTextLines(w, utf8_lines_lf);
  if (!w.Close() || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace lota
