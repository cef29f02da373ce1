#pragma once
// The asset file: every asset at its fixed offset, back to back from 0, then the module. The
// forge writes it from this table and the show reads it by the same table, so neither can move
// an asset without the other.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace layout {

struct AssetSlot {
    uint32_t offset;
    uint32_t length;
    std::string_view name;
};

constexpr uint32_t kModuleOffset = 0xBAE76;

constexpr std::array<AssetSlot, 38> kAssetLayout{{
    {0x00000, 0x1F400, "SetupPicture"},
    {0x1F400, 0x00300, "SetupPalette"},
    {0x1F700, 0x11F80, "Picture400"},
    {0x31680, 0x00300, "WavePalettes1"},
    {0x31980, 0x00300, "WavePalettes2"},
    {0x31C80, 0x00300, "WavePalettes3"},
    {0x31F80, 0x003E8, "WaveStrips1"},
    {0x32368, 0x003E8, "WaveStrips2"},
    {0x32750, 0x01C20, "WaveRowTable1"},
    {0x34370, 0x01DB0, "WaveRowTable2"},
    {0x36120, 0x07A80, "OpeningOverlaySheet"},
    {0x3DBA0, 0x0FA00, "OpeningPicture"},
    {0x4D5A0, 0x03E80, "ClosingPicture"},
    {0x51420, 0x01000, "ClosingFont"},
    {0x52420, 0x00200, "LineCurve"},
    {0x52620, 0x00200, "StarList"},
    {0x52820, 0x00800, "TrailWaveTable"},
    {0x53020, 0x0B968, "TrailShapes"},
    {0x5E988, 0x0FA00, "FullPicture"},
    {0x6E388, 0x00300, "TunnelPalette"},
    {0x6E688, 0x0076C, "DepthColours"},
    {0x6EDF4, 0x0445C, "TunnelParticles"},
    {0x73250, 0x036B0, "TunnelShapes"},
    {0x76900, 0x008CA, "TunnelPathX"},
    {0x771CA, 0x0076C, "TunnelPathY"},
    {0x77936, 0x05000, "FireworkParticles"},
    {0x7C936, 0x00B80, "FireworkShadesAndPalette"},
    {0x7D4B6, 0x00500, "BurstVelocities"},
    {0x7D9B6, 0x000C0, "ScrollerPalette"},
    {0x7DA76, 0x08000, "ColumnProfiles"},
    {0x85A76, 0x02800, "ScrollerFont"},
    {0x88276, 0x00400, "ScrollerWave"},
    {0x88676, 0x00800, "ScrollerUnusedBlock1"},
    {0x88E76, 0x00800, "ScrollerUnusedBlock2"},
    {0x89676, 0x00A00, "TextWaveFontAndCells"},
    {0x8A076, 0x02000, "TextWaveOffsets"},
    {0x8C076, 0x0FA00, "ScrollerPicture"},
    {0x9BA76, 0x1F400, "GreyPicture"},
}};

// Not in the table above: it has no fixed length.
constexpr std::string_view kModuleAssetName = "Module";

// The slot of the asset called `name`; a name not in the table does not compile.
consteval AssetSlot asset(std::string_view name) {
    for (const AssetSlot& slot : kAssetLayout)
        if (slot.name == name) return slot;
    throw std::logic_error("no such asset");
}

}  // namespace layout
