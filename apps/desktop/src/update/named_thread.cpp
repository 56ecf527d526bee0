/*
 * Hands the name and the work over to a new thread, which labels itself before it runs the work.
 */
#include "update/named_thread.hpp"

#include <pthread.h>

#include <string>
#include <system_error>
#include <thread>

namespace harbex_desktop::update {

bool start_detached(std::string_view name, std::function<void()> work) {
    try {
        // pthread_setname_np refuses longer names outright, hence the cut; the thread owns its
        // copies because nobody joins it.
        std::thread([label = std::string(name.substr(0, 15)), work = std::move(work)] {
            pthread_setname_np(pthread_self(), label.c_str());
            work();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace harbex_desktop::update
