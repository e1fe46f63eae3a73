#include "efekt_particles.h"

TEfektParticles::TEfektParticles(std::int32_t) {}

void TEfektParticles::Update(std::uint32_t) {}

void TEfektParticles::Render(TDirectDrawSurface&) {}
