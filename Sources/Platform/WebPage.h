#pragma once
// Shows a web page in the user's browser.

namespace qen {

/// Hands url to the desktop's opener ("xdg-open", or program when given) as one argument,
/// without a shell, and does not wait for it: the opener runs as a process of its own that
/// no thread of ours waits for, so nothing of ours outlives the module. Only "http:" and
/// "https:" addresses without control characters are accepted; false when the address is
/// refused or the opener could not be started. Any thread.
bool openWebPage(const char* url, const char* program = "xdg-open");

}  // namespace qen
