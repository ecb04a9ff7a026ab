// Named shared memory sections: a block of memory one process creates under a name and another
// opens by that name, as the document hand-off between two starts of a program uses them.
//
// A section is a POSIX shared memory object "/nuv-" UID "-" NAME, readable and writable by the
// current user only. Its creator (a SharedSection made by create) removes the name when it is
// destroyed; the memory lives on while anyone still has it open or mapped, so a receiver that
// opened the section before that keeps reading it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"
#include "platform/win_types.h"

class SectionView;

class SharedSection {
 public:
  // Creates the section `name` of exactly `size` bytes, zero-filled. Fails with
  // ERROR_ALREADY_EXISTS when the name exists (an existing section is never taken over),
  // ERROR_INVALID_PARAMETER for a size of 0 or a name that is empty or holds '/' or NUL, or the
  // code of the system's refusal.
  static std::optional<SharedSection> create(std::string_view name, std::size_t size,
                                             DWORD* error);
  // Opens the existing section `name` for reading. Fails with ERROR_FILE_NOT_FOUND when there is
  // none, ERROR_ACCESS_DENIED when it belongs to another user, ERROR_INVALID_PARAMETER for a bad
  // name, or the code of the system's refusal.
  static std::optional<SharedSection> open(std::string_view name, DWORD* error);

  SharedSection(SharedSection&& other) noexcept;
  SharedSection& operator=(SharedSection&&) noexcept;
  ~SharedSection();

  std::size_t size() const { return size_; }

  // Maps the whole section, writable when the section was created here. Fails with the system's
  // error code. Only for sections this process created: a mapping of another process's section
  // faults (SIGBUS) when that process shrinks it.
  std::optional<SectionView> map(DWORD* error) const;

  // A private copy of the section's bytes as they are now, read without mapping, so that a
  // creator shrinking or growing the section meanwhile cannot fault the reader: at most the size
  // the section has at the read, which must not exceed `limit` (ERROR_NOT_ENOUGH_MEMORY when it
  // does, ERROR_INVALID_PARAMETER when it is empty).
  std::optional<std::vector<unsigned char>> read(std::size_t limit, DWORD* error) const;

 private:
  SharedSection(UniqueFd fd, std::size_t size, std::string unlinkName, bool writable);
  void removeName();

  UniqueFd fd_;
  std::size_t size_;
  std::string unlinkName_;  // the object's name while this creator owns it; empty otherwise
  bool writable_;
};

// A mapping of a whole section; unmapped when destroyed. Independent of the SharedSection it came
// from once made.
class SectionView {
 public:
  SectionView(SectionView&& other) noexcept;
  SectionView& operator=(SectionView&& other) noexcept;
  ~SectionView();

  // The bytes may be written only through a view of a section this process created.
  unsigned char* data() const { return static_cast<unsigned char*>(address_); }
  std::size_t size() const { return size_; }

 private:
  friend class SharedSection;
  SectionView(void* address, std::size_t size) : address_(address), size_(size) {}
  void* address_;
  std::size_t size_;
};
