#pragma once

// ID3v2 tags: the text frames of the mapped tags, read from versions 2.2 to
// 2.4 (in MP3 files and in WAV and AIFF id3 chunks) and written as 2.4.

#include "Bytes.h"
#include "Metadata.h"

#include <cstddef>

namespace quillmar::render::metadata
{
// The tags of the ID3v2 tag starting at `tag` (at most `size` bytes), merged into `into`.
void readId3Tags (const uint8_t* tag, size_t size, Metadata& into);

// The whole tag's size from its header (10 bytes), or 0 where it is none.
size_t id3TagSize (const uint8_t* header);

// An ID3v2.4 tag of UTF-8 text frames (and a comment frame) for the tags.
Bytes id3Tag (const Tags& tags);
} // namespace quillmar::render::metadata
