<Quorbel>
form caption("x")
rslider bounds(10, 10, 60, 60), channel("a"), range(0, 1, 0.5)
rslider bounds(40, 40, 60, 60), channel("b"), range(0, 1, 0.5)
cvoutput bounds(100, 300, 10, 10), channel("out")
