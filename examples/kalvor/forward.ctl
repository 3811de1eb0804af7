4 0 90 1000 0
0 1 1
none
conductor.mod
0 0.5
0.1 1.0
line10.par
forward_out.mod
