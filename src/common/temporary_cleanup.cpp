#include "common/temporary_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace tapirex::common {
namespace {

// Fixed storage that the signal handler can read without allocating or locking: a slot
// is claimed (Filling), its path written, then published (Live).
enum SlotState : int { kFree, kFilling, kLive };

struct Slot {
  std::atomic<int> State{kFree};
  char Path[PATH_MAX];
};

// Writes run one after another, a few at most at once in a batch; 64 leaves room.
std::array<Slot, 64> slots;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

extern "C" void RemoveTemporariesThenDie(int signalNumber) {
  for (Slot& slot : slots)
    if (slot.State.load(std::memory_order_acquire) == kLive) ::unlink(slot.Path);
  // SA_RESETHAND restored the default action; the signal, blocked while this handler
  // runs, ends the program as soon as the handler returns.
  ::raise(signalNumber);
}

}  // namespace

void InstallTemporaryCleanup() {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    ::sigaction(signalNumber, nullptr, &previous);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesThenDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
  }
}

LiveTemporary::LiveTemporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    int expected = kFree;
    if (!slots[i].State.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
    std::memcpy(slots[i].Path, path.c_str(), path.size() + 1);
    slots[i].State.store(kLive, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
}

LiveTemporary::~LiveTemporary() {
  if (slot_ >= 0) slots[static_cast<std::size_t>(slot_)].State.store(kFree, std::memory_order_release);
}

}  // namespace tapirex::common
