#include "efekt_koniec.h"

TEfektKoniec::TEfektKoniec(std::int32_t) {}

void TEfektKoniec::Update(std::uint32_t) {}

void TEfektKoniec::Render(TDirectDrawSurface&) {}
