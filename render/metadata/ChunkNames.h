#pragma once

#include "Bytes.h"

#include <string>

namespace quillmar::render::metadata
{
// A chunk id as messages show it: without trailing spaces ("cue"), or in
// hexadecimal where it is not printable ASCII ("0x00ff1234").
std::string printableId (const std::string& id);

// The kind a summary names a chunk by: its id, and for a LIST its list type
// ("LIST INFO", "LIST adtl").
std::string chunkKind (const std::string& id, const Bytes& bytes);
} // namespace quillmar::render::metadata
