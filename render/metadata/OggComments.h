#pragma once

#include "ChunkList.h"

namespace quillmar::render::metadata
{
// The Vorbis comments of an Ogg Vorbis or Opus file (its second packet) into
// `into`; false where it is neither.
bool readOggComments (const FileView& file, Metadata& into);
} // namespace quillmar::render::metadata
