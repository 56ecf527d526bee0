// Folder listings: pages of children from the service, the cache bridge, the offline fallback
// and the one listing notice that consecutive failures print and notify only once.

#include <cstdio>

#include "core/locks.hpp"
#include "core/text.hpp"
#include "sync/mount.hpp"
#include "sync/sync_cache.hpp"
#include "sync/sync_drive.hpp"

namespace harbex_desktop::sync_drive {
namespace {

constexpr std::string_view kBadFormat = "云盘目录格式不对";

// The listing notice that was last remembered.
Guarded<std::string> LISTING_NOTE{"listing note"};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::optional<std::string> trimmed_string(const json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return text::trim(it->get<std::string>());
}

// Answers nothing when the id, name or node type does not hold up, and items_from_value then
// leaves the entry out; a bad size alone does not cost an entry its place.
std::optional<CloudItem> item_from(const json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    auto id = trimmed_string(entry, "id");
    if (!id || id->empty())
        return std::nullopt;
    std::string name = trimmed_string(entry, "name").value_or("");
    if (!harbex_sync_root::windows_name_ok(name))
        return std::nullopt;
    auto type = entry.find("node_type");
    if (type == entry.end() || !type->is_number_integer())
        return std::nullopt;
    bool directory = false;
    // A JSON integer without a minus sign is parsed as unsigned, so 1 is a folder, 2 a file, and
    // -1 or 3 drops the entry.
    if (type->is_number_unsigned() && type->get<std::uint64_t>() == 1) {
        directory = true;
    } else if (!(type->is_number_unsigned() && type->get<std::uint64_t>() == 2)) {
        return std::nullopt;
    }
    // A size that is missing, negative, fractional or above INT64_MAX becomes 0, so the stored
    // value fits a signed 64-bit integer.
    std::uint64_t size = 0;
    if (auto s = entry.find("size"); s != entry.end() && s->is_number_unsigned()) {
        auto v = s->get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(INT64_MAX))
            size = v;
    }
    return CloudItem{std::move(*id), std::move(name), size, directory};
}

std::string children_path(const std::string& folder_id, int page) {
    return "/harbex/api/v1/nodes/" + path_segment(folder_id) +
           "/children?page=" + std::to_string(page) + "&page_size=200";
}

}  // namespace

// A wrong outer shape fails the whole page, while a wrong entry is just skipped: three entries,
// one of them without an id, give at most two items.
Result<Page> items_from_value(const json& data) {
    if (!data.is_object())
        return fail(std::string(kBadFormat));
    auto list = data.find("list");
    if (list == data.end() || !list->is_array())
        return fail(std::string(kBadFormat));
    Page page;
    for (const auto& entry : *list) {
        if (auto item = item_from(entry))
            page.items.push_back(std::move(*item));
    }
    if (auto more = data.find("has_more"); more != data.end() && more->is_boolean())
        page.has_more = more->get<bool>();
    return page;
}

// Gathers the pages in order from page 1. A failure on a later page throws away what was gathered,
// so callers do not store a listing cut short by an error. At 200 entries asked for per page, 50
// pages come to 10,000.
Result<std::vector<CloudItem>> fetch_children(ShellState& state, const std::string& folder_id) {
    std::vector<CloudItem> all;
    for (int page = 1;; ++page) {
        auto data = get_data(state, children_path(folder_id, page));
        if (!data)
            return fail(data.error());
        auto read = items_from_value(*data);
        if (!read)
            return fail(std::string(kBadFormat));
        for (auto& item : read->items)
            all.push_back(std::move(item));
        // Past 50 pages the rest of the folder is not shown: a bound on one listing's cost.
        if (!read->has_more || page >= kMaxPages)
            return all;
    }
}

Status persist_children(const std::string& folder_id, const std::vector<CloudItem>& items) {
    auto cache = sync_cache::Cache::open(sync_cache::default_path());
    if (!cache)
        return fail(cache.error());
    return cache->replace_children(folder_id, items);
}

// A cache that cannot be opened and a read that fails look the same to the caller. A list that is
// present but empty still counts as a listing in finish_offline.
std::optional<std::vector<CloudItem>> load_children(const std::string& folder_id) {
    auto cache = sync_cache::Cache::open(sync_cache::default_path());
    if (!cache)
        return std::nullopt;
    auto stored = cache->stored_children(folder_id);
    if (!stored)
        return std::nullopt;
    return std::move(*stored);
}

// Succeeds whenever a stored listing exists, so the caller learns of the failure through the
// notice, not the result. The wording is picked by searching the failure text; changing "未登录" or
// "无法连接" where those messages are made would change which notice appears.
Result<std::vector<CloudItem>> finish_offline(const std::string& folder_id,
                                              const std::string& failure) {
    auto cached = load_children(folder_id);
    if (!cached) {
        std::string shown;
        if (contains(failure, "未登录"))
            shown = "登录后才能读取这个文件夹";
        else if (contains(failure, "无法连接"))
            shown = "当前没有网络，这个文件夹还没有打开过";
        else if (!text::trim(failure).empty())
            shown = failure;
        else
            shown = "读取云盘目录失败";
        remember_notice(shown);
        return fail(shown);
    }
    std::string notice;
    if (contains(failure, "未登录"))
        notice = "还没登录，显示的是上次打开过的目录";
    else if (contains(failure, "无法连接"))
        notice = "当前没有网络，显示的是上次打开过的目录";
    else
        notice = "暂时连不上云盘，显示的是上次打开过的目录";
    remember_notice(notice);
    return std::move(*cached);
}

// The mount's notice is set on each call, but printing and alerting need a changed text: A, A, B
// prints twice.
void remember_notice(const std::string& text) {
    mount::set_notice(text);
    // Comparing and storing under one lock keeps two threads with the same text from both seeing
    // it as new.
    bool changed = LISTING_NOTE.with([&](std::string& last) {
        if (last == text)
            return false;
        last = text;
        return true;
    });
    if (!changed)
        return;
    std::fprintf(stderr, "%s\n", text.c_str());
    mount::raise_sync_failure(text);
}

void clear_listing_note() {
    mount::set_notice("");
    // Forgetting the last text lets the next failure print again, even with the same wording.
    LISTING_NOTE.with([](std::string& last) { last.clear(); });
    mount::release_sync_notices();
}

// Without a current session no request is made, and the fixed text "未登录" selects the signed-out
// wording in finish_offline.
Result<std::vector<CloudItem>> list_folder(ShellState& state, const std::string& folder_id) {
    if (!state.vault.current())
        return finish_offline(folder_id, "未登录");
    auto fetched = fetch_children(state, folder_id);
    if (!fetched)
        return finish_offline(folder_id, fetched.error());
    (void)persist_children(folder_id, *fetched);  // shown even when storing it failed
    clear_listing_note();
    return fetched;
}

}  // namespace harbex_desktop::sync_drive
