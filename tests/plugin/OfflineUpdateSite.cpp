// No test may reach the outside network: every editor these tests open would
// otherwise ask the build's web site. Tests that want a check point
// QUILLMAR_UPDATE_SITE at their own loopback server and set it back to empty.

#include <cstdlib>

namespace
{
const bool updateCheckOff = setenv ("QUILLMAR_UPDATE_SITE", "", 1) == 0;
} // namespace
