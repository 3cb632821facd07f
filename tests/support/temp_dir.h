// A fresh directory for one test, removed with everything in it afterwards,
// and small helpers to write and read whole files byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::test {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  void Write(std::string_view name, const Bytes& bytes) const;
  void Write(std::string_view name, std::string_view text) const;
  Bytes Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  std::vector<std::string> Names() const;  // sorted

 private:
  std::string path_;
};

}  // namespace korvex::test
