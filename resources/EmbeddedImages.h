#pragma once

// The panel artwork as complete PNG files (8-bit RGBA), each with its length
// in bytes, for juce::ImageCache::getFromMemory.
extern const unsigned char temp1[]; // red knob, 45 x 45
extern const int temp1Size;
extern const unsigned char temp2[]; // background, processing off, 260 x 550
extern const int temp2Size;
extern const unsigned char temp3[]; // background, processing on, 260 x 550
extern const int temp3Size;
extern const unsigned char temp4[]; // LED strip, 26 x 222
extern const int temp4Size;
extern const unsigned char temp5[]; // fader thumb, 32 x 65
extern const int temp5Size;
extern const unsigned char temp6[]; // glyph strip, 12 x 192
extern const int temp6Size;
extern const unsigned char temp7[]; // white knob, 45 x 45
extern const int temp7Size;
extern const unsigned char temp8[]; // green knob, 45 x 45
extern const int temp8Size;
