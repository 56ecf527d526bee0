#pragma once
// The updater, as start-up and the shell commands use it.
//
//   cleanup_downloads()            start-up, before the port is bound (also in a second instance)
//   remember_tenant(id)            body of shell_remember_tenant
//   check(state) / to_json(...)    body of shell_check_update (blocking: run on the runtime)
//   install(state, emit, exit)     body of shell_install_update (blocking: run on the runtime)
//
// The parts, one job each: manifest (decoding, versions, installer choice), release_check (the
// query and its reply), tenant (the tenant record), download (verified installer download),
// handover (mount, replace script or system opener), cleanup (leftover downloads), install (the
// one-at-a-time install body).

#include "update/cleanup.hpp"
#include "update/install.hpp"
#include "update/release_check.hpp"
#include "update/tenant.hpp"
