// Line-oriented text files in the suite's encoding.
//
// Readers accept CR LF or LF line ends (a lone CR at the end of a line is dropped) and decode
// each line from Windows-1252, or from UTF-8 when the line is valid UTF-8. Writers take UTF-8
// and write Windows-1252 with CR LF.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace lota {

// The longest line a reader takes (in bytes, without the line end): far above any record of the
// suite's formats, and a bound on the memory a damaged file (one without line ends, a device)
// can take.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

class TextReader {
 public:
  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&& other) noexcept;

  // Opens the file; false (with errno set) when it cannot be opened.
  bool Open(const std::filesystem::path& path);
  bool IsOpen() const { return file_ != nullptr; }
  void Close();

  // Reads the next line, decoded to UTF-8 and without its line end. False at the end.
  // A line longer than kMaxLineBytes is passed over up to its line end and given as an empty line
  // with LineTooLong() true; in a file that is not a regular file (a device, a pipe) such a line
  // also ends the reading, since its end may never come.
  bool ReadLine(std::string& line);
  // The same without decoding: the line's bytes (without CR LF or LF).
  bool ReadRawLine(std::string& bytes);
  // Whether the line last read was longer than kMaxLineBytes.
  bool LineTooLong() const { return too_long_; }
  // Number of the line last read (1-based).
  long LineNumber() const { return line_number_; }
  const std::filesystem::path& Path() const { return path_; }

 private:
  // Makes bytes available at buf_[pos_]; false at the end of the file.
  bool Fill();

  std::FILE* file_ = nullptr;
  std::filesystem::path path_;
  long line_number_ = 0;
  std::string raw_;
  // The file is read in blocks and lines are cut out of them with memchr.
  std::unique_ptr<char[]> buf_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool too_long_ = false;
  bool regular_ = true;
  bool ended_ = false;
};

class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates (truncates) the file, or appends to it; false (with errno set) on failure.
  bool Create(const std::filesystem::path& path);
  bool Append(const std::filesystem::path& path);
  bool IsOpen() const { return fd_ >= 0; }

  // Writes UTF-8 text as Windows-1252; WriteLine adds CR LF.
  void Write(std::string_view utf8);
  void WriteLine(std::string_view utf8 = {});
  // Writes `count` blanks.
  void WriteBlanks(std::size_t count);
  // Flushes and closes; false when any write failed.
  bool Close();
  bool Failed() const { return failed_; }

 private:
  bool Open(const std::filesystem::path& path, int flags);
  // Appends bytes that need no conversion to the buffer.
  void Put(const char* bytes, std::size_t count);
  // Writes the buffer to the file.
  void Flush();
  // Writes bytes straight to the file.
  void WriteOut(const char* bytes, std::size_t count);

  int fd_ = -1;
  bool failed_ = false;
  bool regular_ = false;
  // Listings run to hundreds of megabytes: they are written in large blocks, and the kernel is
  // asked to start writing each stretch to the disk as it is complete, so that the sync before
  // the file is put in place has little left to wait for.
  std::unique_ptr<char[]> buf_;
  std::size_t len_ = 0;
  std::size_t unsynced_ = 0;  // bytes written since the last request to start writing them out
};

// Writes the lines of `utf8_lines_lf` (separated by '\n'; a final '\n' ends the last line and
// adds none) to `w`, each with the file's line end.
void WriteTextLines(TextWriter& w, const std::string& utf8_lines_lf);

// Writes a whole text file (Windows-1252, CR LF after every line) through a temporary file in the
// same directory that is renamed over the target, so readers never see half a file.
bool WriteTextFileAtomically(const std::filesystem::path& path, const std::string& utf8_lines_lf);

}  // namespace lota
