#pragma once

#include <cstdint>
#include <string>

namespace quillmar::render::metadata
{
void appendUtf8 (std::string& to, uint32_t codePoint);

bool isUtf8 (const std::string& text);

// Text of unknown encoding (INFO, AIFF text chunks) as UTF-8: kept where it
// already is, otherwise read as ISO 8859-1, as older programs wrote it.
std::string asUtf8 (const std::string& text);
} // namespace quillmar::render::metadata
