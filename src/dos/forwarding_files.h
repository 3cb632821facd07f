// The base of a shim: every operation goes unchanged to the files below,
// so that a shim overrides only what it changes. The files below may be
// changed, as when a test puts the fault shim over the host files after the
// stack above was made.
#pragma once

#include "dos/files.h"

namespace korvex::dos {

// Holds one pointer to another Files and hands each virtual call to it, with arguments, out-values
// and result untouched. A derived shim overrides some operations and reaches the layer beneath
// through Below(). The pointer is read at every call, so SetBelow takes effect from the next one.
// The object below is not owned and must outlive its use here.
class ForwardingFiles : public Files {
 public:
  explicit ForwardingFiles(Files& below) : below_(&below) {}

  // Nothing is closed or carried over: handles already open are passed as the same numbers to the
  // new files below, so these must lead to the same host files. A layer that forwards back to this
  // object would make calls recurse without end.
  void SetBelow(Files& below) { below_ = &below; }
  // Const, yet it gives a Files that can be changed, so a shim's const methods can reach every
  // operation below.
  Files& Below() const { return *below_; }

  // Each operation is forwarded on its own, so overriding this one does not catch the others that
  // give out a handle: Create, CreateNew, CreateBeside, OpenPath, CreateNewPath and
  // CreateBesidePath.
  IoResult OpenExisting(std::string_view name, bool writable, int& handle) override {
    return below_->OpenExisting(name, writable, handle);
  }
  IoResult Create(std::string_view name, int& handle) override { return below_->Create(name, handle); }
  IoResult CreateNew(std::string_view name, int& handle) override { return below_->CreateNew(name, handle); }
  IoResult ReadAt(int handle, std::int64_t offset, std::span<std::uint8_t> out, std::size_t& got) override {
    return below_->ReadAt(handle, offset, out, got);
  }
  // A full disk shows as kOk with put smaller than data, so an override that goes by the result
  // alone would take a short write for a whole one.
  IoResult WriteAt(int handle, std::int64_t offset, std::span<const std::uint8_t> data, std::size_t& put) override {
    return below_->WriteAt(handle, offset, data, put);
  }
  IoResult SizeOf(int handle, std::int64_t& bytes) override { return below_->SizeOf(handle, bytes); }
  IoResult SizeOfName(std::string_view name, bool& exists, std::int64_t& bytes) const override {
    return below_->SizeOfName(name, exists, bytes);
  }
  // Lock files are closed through CloseLockFile instead. A shim that keeps something for each
  // handle has to drop it in both, since the system gives the same number out again.
  IoResult Close(int handle) override { return below_->Close(handle); }
  IoResult Flush(int handle) override { return below_->Flush(handle); }
  IoResult Truncate(int handle, std::int64_t bytes) override { return below_->Truncate(handle, bytes); }
  IoResult Delete(std::string_view name) override { return below_->Delete(name); }
  IoResult Rename(std::string_view from, std::string_view to) override { return below_->Rename(from, to); }
  // Passed down whole: the removing and creating that the host does inside it do not come back
  // through this shim's Delete or CreateNew.
  IoResult CreateBeside(std::string_view file, std::string_view temp, int& handle) override {
    return below_->CreateBeside(file, temp, handle);
  }
  IoResult ReplaceByRename(std::string_view temp, std::string_view file) override {
    return below_->ReplaceByRename(temp, file);
  }
  IoResult FlushDirectory(std::string_view file) override { return below_->FlushDirectory(file); }
  Replacement ReplacementOf(std::string_view file, std::string_view temp) const override {
    return below_->ReplacementOf(file, temp);
  }
  IoResult SetAttributes(std::string_view name, std::uint8_t attributes) override {
    return below_->SetAttributes(name, attributes);
  }
  IoResult OpenPath(const std::string& path, bool writable, int& handle) override {
    return below_->OpenPath(path, writable, handle);
  }
  IoResult CreateNewPath(const std::string& path, int& handle) override { return below_->CreateNewPath(path, handle); }
  IoResult StatPath(const std::string& path, bool& exists, std::int64_t& bytes) override {
    return below_->StatPath(path, exists, bytes);
  }
  bool PrivateFile(int handle) const override { return below_->PrivateFile(handle); }
  IoResult CheckWritable(const std::string& path) override { return below_->CheckWritable(path); }
  IoResult DeletePath(const std::string& path) override { return below_->DeletePath(path); }
  IoResult CreateBesidePath(const std::string& path, std::string& temp, std::string& target, int& handle) override {
    return below_->CreateBesidePath(path, temp, target, handle);
  }
  IoResult RenamePath(const std::string& from, const std::string& to) override { return below_->RenamePath(from, to); }
  IoResult FlushDirectoryOf(const std::string& path) override { return below_->FlushDirectoryOf(path); }
  std::string AbsolutePath(const std::string& path) const override { return below_->AbsolutePath(path); }
  IoResult LockOpenFile(int handle) override { return below_->LockOpenFile(handle); }
  bool SameFile(std::string_view name, int handle) const override { return below_->SameFile(name, handle); }
  bool ReadHead(int handle, std::span<std::uint8_t> out, std::size_t& got) const override {
    return below_->ReadHead(handle, out, got);
  }
  void CloseLockFile(int handle) override { below_->CloseLockFile(handle); }
  void Describe(int handle, const changes::FileLayout* layout) override { below_->Describe(handle, layout); }
  // An override that does not call Below() keeps the notice from any shim further down.
  IoResult WillChange(std::string_view name) override { return below_->WillChange(name); }
  std::optional<std::uint64_t> FreeSpace(char drive) const override { return below_->FreeSpace(drive); }

 private:
  // A pointer, not a reference, so that SetBelow can change it; it is never null, as both places
  // that set it take a reference.
  Files* below_;
};

}  // namespace korvex::dos
