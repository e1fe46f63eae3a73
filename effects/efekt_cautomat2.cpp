#include "efekt_cautomat2.h"

TEfektCAutomat2::TEfektCAutomat2(std::int32_t) {}

void TEfektCAutomat2::Update(std::uint32_t) {}

void TEfektCAutomat2::Render(TDirectDrawSurface&) {}
