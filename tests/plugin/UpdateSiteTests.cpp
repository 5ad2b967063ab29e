// Which site the update check asks: the build's, the environment's, or none.

#include <editor/UpdateSite.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
juce::String rootWith (std::optional<std::string> variable)
{
    // The lookup returns the given value only for the name QUILLMAR_UPDATE_SITE, and only when an
    // optional value was passed; any other name, or std::nullopt, yields nullptr. The returned
    // pointer stays valid because variable lives for the whole call.
    return quillmar::updateSiteRoot ([&] (const char* name) -> const char* {
        return std::string (name) == "QUILLMAR_UPDATE_SITE" && variable ? variable->c_str() : nullptr;
    });
}

TEST (UpdateSite, UnsetVariableKeepsTheBuildsSite)
{
    // With the variable unset, the root is the build's QUILLMAR_WEBSITE with its trailing slashes
    // removed.
    EXPECT_EQ (rootWith (std::nullopt), juce::String (QUILLMAR_WEBSITE).trimCharactersAtEnd ("/"));
}

TEST (UpdateSite, VariableReplacesOrTurnsOffTheSite)
{
    struct Case
    {
        const char* value;
        const char* root; // empty: no check
    };
    const Case cases[] = {
        { "", "" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080" },
        { "https://mirror.example/", "https://mirror.example" },
        { "https://mirror.example/quillmar//", "https://mirror.example/quillmar" },
        { "  https://mirror.example  ", "https://mirror.example" },
        { "HTTPS://Mirror.Example", "HTTPS://Mirror.Example" },
        { "http://[::1]:8080", "http://[::1]:8080" },
        { "ftp://mirror.example", "" },
        { "file:///etc", "" },
        { "mirror.example", "" },
        { "https://", "" },
        { "https:///path", "" },
        { "javascript:alert(1)", "" },
        // Anything a shell or a URL parser would read as more than an address.
        { "https://mirror.example/$(touch x)", "" },
        { "https://mirror.example/`id`", "" },
        { "https://mirror.example/a b", "" },
        { "https://mirror.example/\"x", "" },
        { "https://mirror.example/?v=2", "" },
        { "https://mirror.example/#top", "" },
        { "https://user@mirror.example", "" },
        { "https://mirror.example/\xc3\xa9", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rootWith (std::string (c.value)), juce::String (c.root)) << "QUILLMAR_UPDATE_SITE=" << c.value;
}

TEST (UpdateSite, ScriptAndRootPageHangOffTheRoot)
{
    // The script name is joined to the root with one slash, and the root page is the root plus one
    // slash.
    EXPECT_EQ (quillmar::updateScriptAddress ("https://mirror.example/q"), "https://mirror.example/q/quillmar_update.php");
    EXPECT_EQ (quillmar::siteRootPage ("https://mirror.example"), "https://mirror.example/");
}
} // namespace
