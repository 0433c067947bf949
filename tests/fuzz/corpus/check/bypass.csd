<Quorbel>
form size(120, 380), bypass("in", "out", "out", "in", "side", "out", "odd")
cvinput bounds(10, 300, 24, 24), channel("in"), bypass("in", "out")
cvinput bounds(40, 300, 24, 24), channel("side")
cvoutput bounds(70, 300, 24, 24), channel("out")
form bypass()
</Quorbel>
