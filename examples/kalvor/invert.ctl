-4 0 90 1000 0
0 1 -1
none
invert_start.mod
20 1.0
0.1 50.0
invert.par
invert_out.mod
