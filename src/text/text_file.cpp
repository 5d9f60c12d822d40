/*
 * Reads and writes line-oriented text files. TextReader reads 64 KiB blocks into its own buffer,
 * cuts lines out with memchr, bounds each line at kMaxLineBytes and decodes it through the
 * encoding helpers. TextWriter converts UTF-8 to Windows-1252, gathers output in a 256 KiB buffer
 * and passes it to write(2), asking the kernel to start write-back on regular files.
 * WriteTextFileAtomically writes its lines to a temporary file through WriteTextLines and then
 * renames that file over the target.
 */
#include "text/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "text/encoding.h"

namespace lota {

namespace {
constexpr std::size_t kReadBlock = 1 << 16;
}  // namespace

TextReader::~TextReader() { Close(); }

TextReader::TextReader(TextReader&& other) noexcept { *this = std::move(other); }

// raw_ is not moved, since it only serves as scratch for ReadLine. Only other.file_ is cleared, so
// the moved-from reader's destructor closes nothing.
TextReader& TextReader::operator=(TextReader&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = other.file_;
    path_ = std::move(other.path_);
    buf_ = std::move(other.buf_);
    pos_ = other.pos_;
    len_ = other.len_;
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
  // Stream buffering is turned off because fread fills the reader's own block directly.
  if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);  // the reader keeps its own block
  if (!buf_) buf_ = std::make_unique<char[]>(kReadBlock);
  pos_ = len_ = 0;
  too_long_ = false;
  ended_ = false;
  // This flag decides, further down, whether an overlong line is skipped to its end or ends the
  // reading.
  regular_ = std::filesystem::is_regular_file(path, ec);
  return file_ != nullptr;
}

void TextReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool TextReader::Fill() {
  // A new block is read only when the current one is used up; a len_ of 0, whether at the end of
  // the file or after a read error, gives false.
  if (pos_ < len_) return true;
  pos_ = 0;
  len_ = std::fread(buf_.get(), 1, kReadBlock, file_);
  return len_ > 0;
}

bool TextReader::ReadRawLine(std::string& bytes) {
  too_long_ = false;
  if (!file_ || ended_) return false;
  bytes.clear();
  bool any = false;
  while (Fill()) {
    any = true;
    const char* start = buf_.get() + pos_;
    const std::size_t avail = len_ - pos_;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', avail));
    const std::size_t take = newline ? static_cast<std::size_t>(newline - start) : avail;
    // Example: with 65,000 bytes kept and 600 more up to the newline, the total of 65,600 exceeds
    // 65,536, so the bounded path below is taken.
    if (bytes.size() + take <= kMaxLineBytes) {
      bytes.append(start, take);
      pos_ += take;
      if (newline) {
        ++pos_;
        break;
      }
      continue;
    }
    // The line runs past the bound: the bytes up to it are kept, and one byte more decides. A CR
    // right before the line end does not count.
    const std::size_t fit = kMaxLineBytes - bytes.size();
    bytes.append(start, fit);
    pos_ += fit;
    // fit is less than take, so this byte lies inside the block and cannot be the newline. A line
    // of exactly kMaxLineBytes followed by CR LF, or by a CR at the end of the file, still counts
    // as fitting.
    const char c = buf_[pos_++];
    if (c == '\r') {
      if (!Fill()) break;
      if (buf_[pos_] == '\n') {
        ++pos_;
        break;
      }
    }
    too_long_ = true;
    break;
  }
  // No bytes were read at all: the file ended right after the last line end, so a final LF adds no
  // empty line.
  if (!any) return false;
  ++line_number_;
  if (too_long_) {
    bytes.clear();
    if (!regular_) {
      // Once this is set, later calls return false at once.
      ended_ = true;
    } else {
      // The rest of the line is passed over block by block.
      while (Fill()) {
        const char* start = buf_.get() + pos_;
        const void* newline = std::memchr(start, '\n', len_ - pos_);
        if (newline) {
          pos_ += static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
          break;
        }
        pos_ = len_;
      }
    }
    return true;
  }
  if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
  return true;
}

bool TextReader::ReadLine(std::string& line) {
  if (!ReadRawLine(raw_)) return false;
  if (too_long_) {
    line.clear();
  } else if (IsAscii(raw_) || IsValidUtf8(raw_)) {
    line.swap(raw_);  // DecodeTextLine would copy it as it is; the old line's room is reused
  } else {
    line = Cp1252ToUtf8(raw_);
  }
  return true;
}

namespace {
constexpr std::size_t kWriteBlock = 1 << 18;
// Written data is handed to the disk in stretches of this size (see TextWriter).
constexpr std::size_t kWritebackStretch = 8 << 20;
}  // namespace

TextWriter::~TextWriter() { Close(); }

bool TextWriter::Open(const std::filesystem::path& path, int flags) {
  Close();
  failed_ = false;
  len_ = 0;
  unsynced_ = 0;
  // The 0666 mode is further reduced by the process umask.
  fd_ = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  struct stat st {};
  regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  if (!buf_) buf_ = std::make_unique<char[]>(kWriteBlock);
  return true;
}

bool TextWriter::Create(const std::filesystem::path& path) { return Open(path, O_TRUNC); }

bool TextWriter::Append(const std::filesystem::path& path) { return Open(path, O_APPEND); }

void TextWriter::WriteOut(const char* bytes, std::size_t count) {
  while (count > 0 && !failed_) {
    const ssize_t n = ::write(fd_, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
    unsynced_ += static_cast<std::size_t>(n);
  }
  // After each 8 MiB stretch written to a regular file, a write-back request is made; pipes and
  // devices skip it.
  if (regular_ && unsynced_ >= kWritebackStretch) {
    // Only a request: the kernel starts writing the dirty pages and returns at once.
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    unsynced_ = 0;
  }
}

void TextWriter::Flush() {
  if (len_ > 0) WriteOut(buf_.get(), len_);
  len_ = 0;
}

void TextWriter::Put(const char* bytes, std::size_t count) {
  // A piece that does not fit flushes the buffer first. A piece of a whole block or more then goes
  // straight to the file instead of through the buffer.
  if (len_ + count > kWriteBlock) {
    Flush();
    if (count >= kWriteBlock) {
      WriteOut(bytes, count);
      return;
    }
  }
  std::memcpy(buf_.get() + len_, bytes, count);
  len_ += count;
}

void TextWriter::Write(std::string_view utf8) {
  if (fd_ < 0 || utf8.empty()) return;
  if (IsAscii(utf8)) {  // the same bytes in Windows-1252: no conversion
    Put(utf8.data(), utf8.size());
    return;
  }
  const std::string bytes = Utf8ToCp1252(utf8);
  Put(bytes.data(), bytes.size());
}

void TextWriter::WriteLine(std::string_view utf8) {
  Write(utf8);
  if (fd_ >= 0) Put("\r\n", 2);
}

void TextWriter::WriteBlanks(std::size_t count) {
  static constexpr char kBlanks[] = "                                                                ";
  constexpr std::size_t kChunk = sizeof kBlanks - 1;
  if (fd_ < 0) return;
  while (count > 0) {
    const std::size_t n = count < kChunk ? count : kChunk;
    Put(kBlanks, n);
    count -= n;
  }
}

bool TextWriter::Close() {
  if (fd_ >= 0) {
    Flush();
    // An error from close also makes Close report failure.
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
  }
  return !failed_;
}

void WriteTextLines(TextWriter& w, const std::string& utf8_lines_lf) {
  std::size_t start = 0;
  // Example: "a\n\nb" writes "a", "" and "b"; "a\n" writes just "a"; an empty string writes
  // nothing.
  while (start < utf8_lines_lf.size()) {
    std::size_t end = utf8_lines_lf.find('\n', start);
    if (end == std::string::npos) end = utf8_lines_lf.size();
    w.WriteLine(std::string_view(utf8_lines_lf).substr(start, end - start));
    start = end + 1;
  }
}

bool WriteTextFileAtomically(const std::filesystem::path& path, const std::string& utf8_lines_lf) {
  std::filesystem::path tmp = path;
  // The process id in the name keeps two processes that write the same target from sharing one
  // temporary file.
  tmp += ".tmp" + std::to_string(::getpid());
  TextWriter w;
  if (!w.Create(tmp)) return false;
  WriteTextLines(w, utf8_lines_lf);
  // The rename happens only after every write and the close succeeded. Otherwise the temporary
  // file is removed and the target is left as it was.
  if (!w.Close() || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace lota
