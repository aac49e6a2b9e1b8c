#pragma once
// Leak checking in sanitizer builds of the host. SANE's backends leak (at sane_exit, in reader
// threads) and SANE unloads them at sane_exit, after which their frames could not be named. So
// under AddressSanitizer every backend of the SANE library's folder stays loaded for the
// host's life, and leaks whose stacks pass through one (or through SANE's dispatcher) are set
// aside; leaks of our own code are still reported. Other builds load nothing more.

#include "sanehost/sane_library.h"

namespace pagimo::sanehost {

void keepBackendsLoaded(const SaneLibrary& sane);

}  // namespace pagimo::sanehost
