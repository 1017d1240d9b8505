#pragma once
// The two tables of marching cubes. A cube's corners are numbered c0 (i, j, k), c1 (i, j, k+1),
// c2 (i, j+1, k+1), c3 (i, j+1, k), then c4 ... c7 the same at i+1; its edges 0 ... 11 join the
// corners of MARCHING_CUBES_EDGE_ENDS. A cube's configuration has bit b set when corner b lies
// below the iso value.

#include <cstdint>

inline constexpr int8_t MARCHING_CUBES_EDGE_ENDS[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// Per configuration, the edges whose two corners lie on different sides (bit e for edge e).
extern const uint16_t MARCHING_CUBES_EDGES[256];

// Per configuration, up to five triangles as triples of edge numbers, ended by -1.
extern const int8_t MARCHING_CUBES_TRIANGLES[256][16];
