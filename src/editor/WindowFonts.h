#pragma once

namespace krk {

// Stand-ins for the windows' fonts where they are not installed; called by
// the windows themselves, any number of times.
void PrepareWindowFonts();

} // namespace krk
