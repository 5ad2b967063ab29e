#pragma once

// Points the update check at a site of the test's own (QUILLMAR_UPDATE_SITE)
// while it lives; afterwards no check is made, as in every other test.

#include <cstdlib>
#include <string>

namespace quillmar::test
{
struct SiteOverride
{
    explicit SiteOverride (const std::string& site) { setenv ("QUILLMAR_UPDATE_SITE", site.c_str(), 1); }
    ~SiteOverride() { setenv ("QUILLMAR_UPDATE_SITE", "", 1); }

    SiteOverride (const SiteOverride&) = delete;
    SiteOverride& operator= (const SiteOverride&) = delete;
};
} // namespace quillmar::test
