/*
 * Copies each stage layout's class and tap row into the road's two tables, index for index.
 */
#include "StageLayouts.h"

namespace pelmora
{

void fillStageLayoutTables (StageClassTable& stageClassTable, TapTable& tapTable) noexcept
{
    // Both tables and the layout list hold numStageLayouts entries, so one index fits all three.
    for (std::size_t i = 0; i < stageLayouts::table.size(); ++i)
    {
        stageClassTable[i] = stageLayouts::table[i].stageClass;
        tapTable[i] = stageLayouts::table[i].taps;
    }
}

} // namespace pelmora
