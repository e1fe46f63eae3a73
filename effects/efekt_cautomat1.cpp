#include "efekt_cautomat1.h"

TEfektCAutomat1::TEfektCAutomat1(std::int32_t) {}

void TEfektCAutomat1::Update(std::uint32_t) {}

void TEfektCAutomat1::Render(TDirectDrawSurface&) {}
