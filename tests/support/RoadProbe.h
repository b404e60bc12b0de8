#pragma once

#include "BlockRoad.h"

namespace pelmora
{

// What the road's last chunk left in its work arrays: the processed channels,
// the sources after their depths, the frequencies and the meter sources.
// BlockRoad befriends this for the tests alone.
struct RoadProbe
{
    static const BlockRoad::WorkArrays& lastChunk (const BlockRoad& road) noexcept { return road.work; }
};

} // namespace pelmora
