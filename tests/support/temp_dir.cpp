/*
 * Wraps one mkdtemp directory: the constructor makes it and the helpers resolve their names below
 * it through File(), so a name may include a subdirectory once that exists.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace korvex::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvex-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so the real name stands in pattern only after the
  // call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error_code a failed removal does not throw, which in a destructor would end the
  // program.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(std::string_view name, const Bytes& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempDir::Write(std::string_view name, std::string_view text) const {
  Write(name, Bytes(text.begin(), text.end()));
}

Bytes TempDir::Read(std::string_view name) const {
  std::ifstream in(File(name), std::ios::binary);
  // A file that cannot be opened reads as empty, just like one of zero bytes.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(std::string_view name) const { return std::filesystem::exists(File(name)); }

std::vector<std::string> TempDir::Names() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace korvex::test
