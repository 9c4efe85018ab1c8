// The shuffle of one ECO group, drawn from the program's generator.
#pragma once

#include "core/GameSpan.h"
#include "sample/MersenneTwister.h"

namespace quorvane {

// Every position takes one draw over the whole list (not Fisher-Yates). The orders are not
// all equally likely, but a given seed and file must keep giving the choices they always gave.
void shuffleGroup(GameList<GameSpan>& group, MersenneTwister& random);

}  // namespace quorvane
