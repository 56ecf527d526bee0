/*
 * Decides whether sync may fetch and how long a transfer must wait to stay within its byte rate.
 * The pause flag and both meters live in one Gate behind one lock, while the hydration hold is a
 * separate atomic. Reserving books the bytes at once and only answers a wait; the caller sleeps
 * afterwards, without the lock. The pause flag is mirrored in sync-paused.txt, so it can be read
 * back at a later start.
 */
#include "sync/sync_gate.hpp"

#include <limits>
#include <mutex>

#include "core/device.hpp"
#include "core/files.hpp"
#include "core/text.hpp"

namespace harbex_desktop::sync_gate {

Guarded<Gate> GATE{"sync gate"};
std::atomic<bool> HYDRATION_HOLD{false};

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
// Waits are kept far below the clock's range so that "now + wait" can never overflow.
constexpr std::uint64_t kLongestWaitMs = std::uint64_t{1} << 50;

std::mutex clock_mutex;
ClockFn& clock_slot() {
    static ClockFn clock = [] { return Clock::now(); };
    return clock;
}

// The clock runs under clock_mutex, so a replacement must not call set_clock. Reservations arrive
// here holding the gate lock, which fixes the lock order: gate first, then clock.
Clock::time_point now() {
    std::lock_guard lock(clock_mutex);
    return clock_slot()();
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
    return a > kU64Max - b ? kU64Max : a + b;
}
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > kU64Max / a)
        return kU64Max;
    return a * b;
}

Wait ms(std::uint64_t value) {
    return Wait(static_cast<Wait::rep>(value > kLongestWaitMs ? kLongestWaitMs : value));
}

std::filesystem::path paused_file() {
    return device::data_dir() / "sync-paused.txt";
}

}  // namespace

bool parse_paused_file(std::optional<std::string_view> content) {
    return content && text::trim(*content) == "1";
}

// Needs exclusive access to the gate. A missing or unreadable file means not paused, and loaded is
// set even then, so the file is tried only once.
void load_if_needed(Gate& gate) {
    if (gate.loaded)
        return;
    auto content = files::read(paused_file());
    gate.paused = content ? parse_paused_file(std::string_view(*content)) : false;
    gate.loaded = true;
}

bool paused() {
    return lock([](Gate& gate) { return gate.paused; });
}

// The flag changes first and stands even if the file cannot be written. The write happens outside
// the gate lock, so callers must be serialized, as set_sync_paused does, to keep file and flag
// equal.
void set_paused(bool value) {
    lock([value](Gate& gate) { gate.paused = value; });
    auto file = paused_file();
    if (!files::create_dirs(file.parent_path()))
        return;
    (void)files::write(file, value ? "1" : "0");
}

// Counts bytes in one-second windows of limit bytes each; a limit of 0 means unlimited.
// window_start may lie in the future, when earlier reservations have already booked the time until
// then.
Wait reserve_meter(Meter& meter, std::uint64_t n, std::uint64_t limit) {
    if (n == 0 || limit == 0)
        return Wait::zero();
    const auto at = now();
    const auto start = meter.window_start.value_or(at);

    std::uint64_t extra = 0;
    std::uint64_t next_used = n;
    // A block larger than one window is spread over several: with limit 1000 and n 2500, extra is
    // 1500 ms and 500 bytes count against the window that follows.
    if (n > limit) {
        extra = sat_mul(n - limit, 1000) / limit;
        next_used = n % limit;
    }
    const bool fits = sat_add(meter.used, n) <= limit;

    Wait wait;
    // The current window has not begun yet. A block that fits joins it and waits for its start;
    // otherwise it goes one window later. With 300 ms ahead, limit 1000, used 800 and n 400, the
    // wait is 1300 ms.
    if (start > at) {
        const auto ahead = std::chrono::duration_cast<Wait>(start - at);
        if (fits) {
            meter.used += n;
            return ahead;
        }
        wait = ms(sat_add(sat_add(static_cast<std::uint64_t>(ahead.count()), 1000), extra));
    } else {
        const auto elapsed =
            static_cast<std::uint64_t>(std::chrono::duration_cast<Wait>(at - start).count());
        if (elapsed < 1000 && fits) {
            meter.used += n;
            return Wait::zero();
        }
        // With 200 ms elapsed and the 2500-byte block above, the wait is 800 + 1500 = 2300 ms.
        if (elapsed < 1000)
            wait = ms(sat_add(1000 - elapsed, extra));
        else
            wait = ms(n > limit ? sat_add(extra, 1000) : extra);
    }
    // Opens the window at the end of this wait, so later callers queue behind it.
    meter.used = next_used;
    // A wait longer than the clock can hold saturates the window's start instead of
    // overflowing it.
    const auto room = std::chrono::duration_cast<Wait>(Clock::time_point::max() - at);
    meter.window_start = wait < room ? at + std::chrono::duration_cast<Clock::duration>(wait)
                                     : Clock::time_point::max();
    return wait;
}

Wait reserve_upload(std::uint64_t bytes) {
    return lock(
        [bytes](Gate& gate) { return reserve_meter(gate.upload, bytes, gate.upload_limit); });
}

Wait reserve_download(std::uint64_t bytes) {
    return lock(
        [bytes](Gate& gate) { return reserve_meter(gate.download, bytes, gate.download_limit); });
}

// Either condition alone blocks fetching.
bool fetch_allowed() {
    if (paused())
        return false;
    return !HYDRATION_HOLD.load(std::memory_order_seq_cst);
}

ClockFn set_clock(ClockFn clock) {
    std::lock_guard lock(clock_mutex);
    std::swap(clock_slot(), clock);
    return clock;
}

}  // namespace harbex_desktop::sync_gate
