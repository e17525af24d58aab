// Lookup of functions exported by the host executable, the platform half of binding the
// host's Node-API at run time. One implementation per platform, chosen by the build.
#pragma once

namespace quillbar::binding {

// A handle of the host executable for find_host_symbol. Ends the process when the host
// executable cannot be obtained. The handle needs no release.
void* open_host_executable() noexcept;

// The address of the host executable's export `name`, or null when it has none.
void* find_host_symbol(void* host, const char* name) noexcept;

}  // namespace quillbar::binding
