#include "efekt_szum.h"

TEfektSzum::TEfektSzum(std::int32_t) {}

void TEfektSzum::Update(std::uint32_t) {}

void TEfektSzum::Render(TDirectDrawSurface&) {}
