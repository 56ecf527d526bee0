#pragma once
// The pause gate of the synced drive: the paused flag (kept in sync-paused.txt), the upload and
// download byte meters that turn byte counts into waits under a bytes-per-second limit, and the
// hold on file fetches that the updater sets while it hands over to the installer.
//
// Every function here may be called from any thread (GTK main thread, runtime workers, gateway
// threads). The gate's lock is held only for reads and reservations, never across a wait.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "core/locks.hpp"

namespace harbex_desktop::sync_gate {

using Clock = std::chrono::steady_clock;
using Wait = std::chrono::milliseconds;

struct Meter {
    std::uint64_t used = 0;                         // bytes counted in the current window
    std::optional<Clock::time_point> window_start;  // absent until a reservation overflows
};

struct Gate {
    std::uint64_t upload_limit = 0;  // bytes per second; 0 = unlimited
    std::uint64_t download_limit = 0;
    Meter upload;
    Meter download;
    bool loaded = false;  // the paused flag has been read from disk
    bool paused = false;
};

// The process-wide gate. Reach it through `lock`, which loads the paused flag on first use.
extern Guarded<Gate> GATE;

// Set by the updater just before the hand-over to the installer; while set, no file content is
// fetched on demand. Written with release order, read sequentially consistent.
extern std::atomic<bool> HYDRATION_HOLD;

// Reads sync-paused.txt into the gate unless that was done already (called under the lock).
void load_if_needed(Gate& gate);

// Runs `fn(Gate&)` under the gate's lock; the first call of the process reads sync-paused.txt.
// A poisoned lock ends the process naming "sync gate". Never wait while holding it.
template <class Fn>
decltype(auto) lock(Fn&& fn) {
    return GATE.with([&](Gate& gate) -> decltype(auto) {
        load_if_needed(gate);
        return std::forward<Fn>(fn)(gate);
    });
}

// Whether sync is paused (read under the lock).
bool paused();

// Sets the flag, then writes "1" or "0" to sync-paused.txt (failures there are ignored).
void set_paused(bool paused);

// How long to wait before sending `bytes` under `limit` bytes per second; updates the meter.
// Called with the gate locked. The clock is read only when there is something to meter.
Wait reserve_meter(Meter& meter, std::uint64_t bytes, std::uint64_t limit);

// Reserves on the upload meter against `upload_limit`; answers at once with zero while no limit
// is set. The gateway calls it before forwarding a POST/PUT with a body to an "/upload/" path and
// waits the answer out itself, without any lock held.
Wait reserve_upload(std::uint64_t bytes);

// Reserves on the download meter against `download_limit` (the download path sleeps it out).
Wait reserve_download(std::uint64_t bytes);

// Whether the sync-root provider may fetch file contents now: not paused and no hydration hold.
bool fetch_allowed();

// The paused flag as stored in sync-paused.txt: exactly "1" after trimming means paused.
bool parse_paused_file(std::optional<std::string_view> content);

// Test seam: the monotonic clock the meters read. Answers the previous clock.
using ClockFn = std::function<Clock::time_point()>;
ClockFn set_clock(ClockFn clock);

}  // namespace harbex_desktop::sync_gate
