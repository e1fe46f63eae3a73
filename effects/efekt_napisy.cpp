#include "efekt_napisy.h"

TEfektNapisy::TEfektNapisy(std::int32_t) {}

void TEfektNapisy::Update(std::uint32_t) {}

void TEfektNapisy::Render(TDirectDrawSurface&) {}
