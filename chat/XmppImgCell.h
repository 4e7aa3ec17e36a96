#pragma once
// One picture of the chat overlay inside a shared picture: a contact's (or the
// player's) 48 x 48 picture in the user picture, or a game's 64 x 64 icon in
// the icon picture. The GUI draws every cell of a kind from one texture, so a
// cell carries its place (index and UV rectangle) beside its own copy of the
// pixels, from which the shared picture is written again whenever it grows or
// the cell's fading changes.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

struct XmppImgCell {
    static constexpr int32_t kUserCellSide = 48;
    static constexpr int32_t kIconCellSide = 64;

    XmppImgCell() = default;
    XmppImgCell(int32_t cellWidth, int32_t cellHeight) : width(cellWidth), height(cellHeight) {}

    // Position in the shared picture, row by row from the top left; -1 = none.
    int32_t cellIndex = -1;
    // The pixels have been written into the shared picture at least once.
    uint8_t written = 0;
    // Texture coordinates of the cell, inset by half a texel.
    float uvLeft = 0.0f;
    float uvTop = 0.0f;
    float uvRight = 0.0f;
    float uvBottom = 0.0f;
    int32_t width = kUserCellSide;
    int32_t height = kUserCellSide;
    // Row by row from the top. Shared between copies of the cell (roster
    // entries are copied and swapped whole) and null until a picture arrives,
    // which reads as every component 0: a roster of thousands of contacts
    // without pictures costs no pixel memory.
    std::shared_ptr<std::vector<ColorRGBA>> pixels;
    // Multiplies the alpha when the cell is written: 1.0, or 0.3 for faded contacts.
    float alphaFactor = 1.0f;
};

} // namespace Ro3
