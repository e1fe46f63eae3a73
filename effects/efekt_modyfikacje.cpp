#include "efekt_modyfikacje.h"

TEfektModyfikacje::TEfektModyfikacje(std::int32_t) {}

void TEfektModyfikacje::Update(std::uint32_t) {}

void TEfektModyfikacje::Render(TDirectDrawSurface&) {}
