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

// The same eight images at twice the width and height, for contexts with
// more than one physical pixel per editor pixel.
extern const unsigned char temp1_2x[]; // red knob, 90 x 90
extern const int temp1_2xSize;
extern const unsigned char temp2_2x[]; // background, processing off, 520 x 1100
extern const int temp2_2xSize;
extern const unsigned char temp3_2x[]; // background, processing on, 520 x 1100
extern const int temp3_2xSize;
extern const unsigned char temp4_2x[]; // LED strip, 52 x 444
extern const int temp4_2xSize;
extern const unsigned char temp5_2x[]; // fader thumb, 64 x 130
extern const int temp5_2xSize;
extern const unsigned char temp6_2x[]; // glyph strip, 24 x 384
extern const int temp6_2xSize;
extern const unsigned char temp7_2x[]; // white knob, 90 x 90
extern const int temp7_2xSize;
extern const unsigned char temp8_2x[]; // green knob, 90 x 90
extern const int temp8_2xSize;
