#include "runtime/main/hand_off.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/shared_section.h"
#include "platform/tick_count.h"
#include "runtime-interface/nuv_runtime.h"

namespace {

// Drawing a key again when its section name is taken by a simultaneous start.
constexpr int kKeyAttempts = 8;

struct NuvBlockFree {
  void operator()(char* block) const { NuvMemPtrDispose(block); }
};

// Creates the section under a fresh key. Nothing when no section could be made.
std::optional<SharedSection> createSection(std::size_t size, int* key, DWORD* error) {
  for (int attempt = 0; attempt < kKeyAttempts; ++attempt) {
    *key = static_cast<int>(GetTickCount() ^ static_cast<DWORD>(std::rand()));
    char number[64];
    NuvStrNumToStr(*key, number);
    std::unique_ptr<char, NuvBlockFree> name(NuvStrDoCat(kNuvFileOpenPrefix, number));
    if (!name) return std::nullopt;
    std::optional<SharedSection> section = SharedSection::create(name.get(), size, error);
    if (section || *error != ERROR_ALREADY_EXISTS) return section;
  }
  return std::nullopt;
}

}  // namespace

HandOffResult sendFileBlock(const std::string& programName, std::string_view message,
                            const void* block, std::size_t size, int patienceMs) {
  HandOffResult result;
  int key = 0;
  std::optional<SharedSection> section = createSection(size, &key, &result.error);
  if (!section) return result;
  {
    std::optional<SectionView> view = section->map(&result.error);
    if (!view) return result;
    std::memcpy(view->data(), block, size);
  }
  result.answer = sendWindowMessage(kNuvUtilityWindowClass, programName,
                                    registerWindowMessage(message), 0, key, &result.error,
                                    patienceMs, &result.receiver);
  // The section goes when `section` does: the receiver has read it by now, or never will.
  return result;
}
