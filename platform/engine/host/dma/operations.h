// The work of each descriptor, as docs/copy-engines.md describes it. Each function checks all that can fail, and throws
// a Violation, before it writes a byte.
#pragma once

#include "engine/host/dma/surface.h"

namespace zvec_host::dma {

void run(const wire::Copy& copy, Operands& operands);
void run(const wire::Fill& fill, Operands& operands);
void run(const wire::Pad& pad, Operands& operands);

void run(const wire::Mirror& mirror, Operands& operands);
void run(const wire::QuarterTurn& turn, Operands& operands);
void run(const wire::Transpose& transpose, Operands& operands);

void run(const wire::Swap& swap, Operands& operands);
void run(const wire::Split& split, Operands& operands);
void run(const wire::Merge& merge, Operands& operands);
void run(const wire::Unpack& unpack, Operands& operands);
void run(const wire::Pack& pack, Operands& operands);

void run(const wire::ExpandRgb& expand, Operands& operands);
void run(const wire::UpsampleChroma& upsample, Operands& operands);
void run(const wire::ConvertColor& convert, Operands& operands);

}  // namespace zvec_host::dma
