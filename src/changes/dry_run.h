// The dry-run overlay: a shim that keeps every change to a data file in
// memory instead of on the disk, so that later opens, reads and sizes of the
// same run see what the real run would, and nothing is written. Files the
// run has not changed show through from the disk; what the real run could
// not open, the dry run does not open either. Its handles are numbers of its
// own, below dos::kNoHandle, so that none of them is a descriptor. What it
// cannot keep in memory it refuses (access denied): a write or a cut through
// a descriptor, and a file made, removed or renamed by host path, so that a
// dry run writes nothing whatever comes to it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "changes/file_table.h"
#include "dos/forwarding_files.h"

namespace korvex::changes {

class DryRunOverlay final : public dos::ForwardingFiles {
 public:
  DryRunOverlay(FileTable& table, dos::Files& below) : ForwardingFiles(below), table_(table) {}
  ~DryRunOverlay() override;
  DryRunOverlay(const DryRunOverlay&) = delete;
  DryRunOverlay& operator=(const DryRunOverlay&) = delete;

  static bool InMemory(int handle) { return handle < kNoHandle; }

  IoResult OpenExisting(std::string_view name, bool writable, int& handle) override;
  IoResult Create(std::string_view name, int& handle) override;
  IoResult CreateBeside(std::string_view file, std::string_view temp, int& handle) override;
  IoResult ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) override;
  IoResult WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) override;
  IoResult SizeOf(int handle, std::int64_t& bytes) override;
  IoResult SizeOfName(std::string_view name, bool& exists, std::int64_t& bytes) const override;
  IoResult StatPath(const std::string& path, bool& exists, std::int64_t& bytes) override;
  IoResult Close(int handle) override;
  IoResult Flush(int handle) override;
  IoResult Truncate(int handle, std::int64_t bytes) override;
  IoResult Delete(std::string_view name) override;
  IoResult Rename(std::string_view from, std::string_view to) override;
  IoResult ReplaceByRename(std::string_view temp, std::string_view file) override;
  IoResult FlushDirectory(std::string_view file) override;
  IoResult CreateNew(std::string_view name, int& handle) override;
  IoResult OpenPath(const std::string& path, bool writable, int& handle) override;
  IoResult CreateNewPath(const std::string& path, int& handle) override;
  IoResult DeletePath(const std::string& path) override;
  IoResult CreateBesidePath(const std::string& path, std::string& temp, std::string& target, int& handle) override;
  IoResult RenamePath(const std::string& from, const std::string& to) override;
  IoResult FlushDirectoryOf(const std::string& path) override;

  // The file's size now, as the run sees it; nothing when it does not exist.
  std::optional<std::int64_t> SizeNow(int file);

 private:
  static constexpr int kNoHandle = -1;
  // A file's content: the bytes of a real file up to base_size, with the
  // chunks the run wrote over them, none overlapping, and zeros in any gap.
  struct Shadow {
    std::string base;  // the real file whose bytes show through; empty: none
    std::int64_t base_size = 0;
    std::int64_t size = 0;
    std::map<std::int64_t, std::vector<std::uint8_t>> chunks;  // by offset
  };
  // A file open in the dry run: its content and the real file under it.
  struct OpenFile {
    bool used = false;
    int fd = kNoHandle;
    std::shared_ptr<Shadow> content;
  };
  // What the run has made of each path it used: overlaid once the run has
  // used it, and then the content there, none when nothing exists there.
  // The contents are shared with the files open on them, as a file
  // system's files are with their descriptors.
  struct PathState {
    bool overlaid = false;
    std::shared_ptr<Shadow> content;
  };

  PathState& Path(int file);
  const PathState* PathOf(int file) const;
  // The first in-memory handle, and the one of each slot of open_.
  static constexpr int kFirstInMemory = kNoHandle - 1;
  OpenFile& Opened(int handle) { return open_[static_cast<std::size_t>(kFirstInMemory - handle)]; }
  int NewHandle(int fd, std::shared_ptr<Shadow> content);
  // False when nothing exists at the file's path now; on_disk tells for a
  // path the run has not used.
  bool ExistsNow(int file, bool on_disk) const;
  IoResult ContentAt(int file, std::shared_ptr<Shadow>& content);
  // A file created anew, or emptied for whatever is open on it.
  int Made(int file, bool anew);
  IoResult Moved(int from, bool from_exists, int to, bool to_exists, bool over);
  IoResult ReadShadow(Shadow& sh, int fd, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got);
  IoResult StoreShadow(Shadow& sh, int fd, std::int64_t offset, std::span<const std::uint8_t> data);

  FileTable& table_;
  std::vector<PathState> paths_;  // by file
  std::vector<OpenFile> open_;    // by handle
};

}  // namespace korvex::changes
