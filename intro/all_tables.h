// buildAllTables: everything the start-up computes, in one call.
#pragma once

// In the start-up's order and from the generator's load value, without the progress marks:
// the sine table, the seven steps and both effect maps. For the makers' tools and for tests;
// the show itself runs the steps between its other start-up work.
void buildAllTables();
