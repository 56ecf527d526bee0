/*
 * Defines cleanup_downloads with an empty body, so calling it changes nothing.
 */
#include "update/update.hpp"

namespace harbex_desktop::update {

void cleanup_downloads() {}

}  // namespace harbex_desktop::update
