#include "efekt_matrix.h"

TEfektMatrix::TEfektMatrix(std::int32_t) {}

void TEfektMatrix::Update(std::uint32_t) {}

void TEfektMatrix::Render(TDirectDrawSurface&) {}
