/*
 * Creates and opens POSIX shared memory objects whose names are scoped by the effective user ID. A
 * SharedSection owns the descriptor and, only when it created the object, also the object's name,
 * which its destructor or move assignment unlinks; a moved-from section gives up the name. map
 * returns a SectionView that owns the mapping and unmaps it when destroyed, while read copies the
 * object's current contents instead. Failures come back as empty optionals, with a code written to
 * *error when error is not null.
 */
#include "platform/shared_section.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// The name becomes one component after a fixed prefix, so a slash is refused; a NUL would cut the
// string short when it is passed through c_str.
bool validName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// For example, "cache" under effective user 1000 becomes "/nuv-1000-cache", so different users'
// sections never share a name.
std::string objectName(std::string_view name) {
  return "/nuv-" + std::to_string(::geteuid()) + "-" + std::string(name);
}

template <typename T>
std::optional<T> failWith(DWORD* error, DWORD code) {
  if (error) *error = code;
  return std::nullopt;
}

// Falls back to ERROR_GEN_FAILURE when errno holds no error.
DWORD lastSystemError() { return errno ? errorFromErrno(errno) : ERROR_GEN_FAILURE; }

}  // namespace

SharedSection::SharedSection(UniqueFd fd, std::size_t size, std::string unlinkName, bool writable)
    : fd_(std::move(fd)), size_(size), unlinkName_(std::move(unlinkName)), writable_(writable) {}

// Exchanging the name leaves the source with none, so only this object will unlink it.
SharedSection::SharedSection(SharedSection&& other) noexcept
    : fd_(std::move(other.fd_)),
      size_(other.size_),
      unlinkName_(std::exchange(other.unlinkName_, {})),
      writable_(other.writable_) {}

SharedSection& SharedSection::operator=(SharedSection&& other) noexcept {
  if (this != &other) {
    // Unlinks the name this object held before taking the other's, so no name is left behind.
    removeName();
    fd_ = std::move(other.fd_);
    size_ = other.size_;
    unlinkName_ = std::exchange(other.unlinkName_, {});
    writable_ = other.writable_;
  }
  return *this;
}

SharedSection::~SharedSection() { removeName(); }

// Unlinking removes only the name; descriptors and mappings already open stay usable. Clearing the
// name makes a second call do nothing.
void SharedSection::removeName() {
  if (!unlinkName_.empty()) ::shm_unlink(unlinkName_.c_str());
  unlinkName_.clear();
}

std::optional<SharedSection> SharedSection::create(std::string_view name, std::size_t size,
                                                   DWORD* error) {
  if (!validName(name) || size == 0) return failWith<SharedSection>(error, ERROR_INVALID_PARAMETER);
  std::string object = objectName(name);
  // O_EXCL makes an existing object fail with ERROR_ALREADY_EXISTS instead of being reused, and
  // mode 0600 limits access to the owner.
  UniqueFd fd(::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    return failWith<SharedSection>(error,
                                   errno == EEXIST ? ERROR_ALREADY_EXISTS : lastSystemError());
  }
  // From here the name is ours: the section's destructor removes it on every path.
  SharedSection section(std::move(fd), size, std::move(object), true);
  if (::ftruncate(section.fd_.get(), static_cast<off_t>(size)) != 0) {
    return failWith<SharedSection>(error, lastSystemError());
  }
  return section;
}

std::optional<SharedSection> SharedSection::open(std::string_view name, DWORD* error) {
  if (!validName(name)) return failWith<SharedSection>(error, ERROR_INVALID_PARAMETER);
  UniqueFd fd(::shm_open(objectName(name).c_str(), O_RDONLY | O_CLOEXEC, 0));
  if (!fd.valid()) return failWith<SharedSection>(error, lastSystemError());
  struct stat status{};
  if (::fstat(fd.get(), &status) != 0) return failWith<SharedSection>(error, lastSystemError());
  // An object of this name owned by another user is refused.
  if (status.st_uid != ::geteuid()) return failWith<SharedSection>(error, ERROR_ACCESS_DENIED);
  // An opened section has no name to unlink and is read-only; its size is taken once, at this
  // point.
  return SharedSection(std::move(fd), static_cast<std::size_t>(status.st_size), {}, false);
}

std::optional<SectionView> SharedSection::map(DWORD* error) const {
  // A section of size zero is refused before mmap is called.
  if (size_ == 0) return failWith<SectionView>(error, ERROR_INVALID_PARAMETER);
  void* address = ::mmap(nullptr, size_, writable_ ? PROT_READ | PROT_WRITE : PROT_READ,
                         MAP_SHARED, fd_.get(), 0);
  if (address == MAP_FAILED) return failWith<SectionView>(error, lastSystemError());
  return SectionView(address, size_);
}

std::optional<std::vector<unsigned char>> SharedSection::read(std::size_t limit,
                                                              DWORD* error) const {
  // Uses the object's current size rather than size_, and refuses more than limit bytes. pread at
  // explicit offsets leaves the descriptor's file offset unchanged, and if the object shrinks
  // during the reads the shorter result is returned.
  struct stat status{};
  if (::fstat(fd_.get(), &status) != 0) return failWith<std::vector<unsigned char>>(error, lastSystemError());
  const auto size = static_cast<std::size_t>(status.st_size);
  if (size == 0) return failWith<std::vector<unsigned char>>(error, ERROR_INVALID_PARAMETER);
  if (size > limit) return failWith<std::vector<unsigned char>>(error, ERROR_NOT_ENOUGH_MEMORY);
  std::vector<unsigned char> bytes(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd_.get(), bytes.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failWith<std::vector<unsigned char>>(error, lastSystemError());
    if (n == 0) break;  // shrunk since fstat
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The source is left with no address, so its destructor unmaps nothing.
SectionView::SectionView(SectionView&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SectionView& SectionView::operator=(SectionView&& other) noexcept {
  if (this != &other) {
    // The current mapping is released before the other's is taken.
    if (address_) ::munmap(address_, size_);
    address_ = std::exchange(other.address_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SectionView::~SectionView() {
  if (address_) ::munmap(address_, size_);
}
