#pragma once

#include <initializer_list>
#include <string>

namespace quillmar::render
{
// libsndfile's "System error : File too large." as "File too large", and
// "Error : flac decoder lost sync." as "flac decoder lost sync".
inline std::string plainReason (const char* reason)
{
    std::string text (reason != nullptr ? reason : "unknown error");
    for (const std::string prefix : { "System error : ", "Error : " })
        if (text.rfind (prefix, 0) == 0)
            text.erase (0, prefix.size());
    while (! text.empty() && (text.back() == '.' || text.back() == '\n'))
        text.pop_back();
    return text;
}
} // namespace quillmar::render
