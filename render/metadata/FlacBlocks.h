#pragma once

#include "Metadata.h"

#include <string>

namespace quillmar::render::metadata
{
// The Vorbis comments and blocks of the FLAC file at `path` into `into`,
// through libFLAC's metadata interface; false where it is no FLAC file.
bool readFlacBlocks (const std::string& path, Metadata& into);

// The name libFLAC gives a block's type ("PICTURE").
std::string flacBlockKind (const FLAC__StreamMetadata& block);
} // namespace quillmar::render::metadata
